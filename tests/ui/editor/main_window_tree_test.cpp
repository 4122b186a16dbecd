// The main window's tree as its description numbers it: the kind counts,
// the accessible texts, and the anchors other parts of the editor rely on
// (where each widget's and knob's nodes fall).
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "ui/editor/main_window_tree.h"

namespace larkspur::ui {
namespace {

// Built at compile time, so its counts can be checked by static_assert, and shared read-only by
// the three tests here.
constexpr auto tree = make_item_tree<main_window_description>();

TEST(MainWindowTree, KindCounts) {
    // A wrong total stops the build instead of failing a test. Items and dynamic nodes together
    // make up the whole tree: 436 + 114 = 550.
    static_assert(tree.node_count == 550 && tree.item_count == 436 && tree.dyn_count == 114);
    std::map<ItemKind, int> counts;
    for (std::size_t m = 0; m < tree.item_count; ++m) {
        // Stops at the first member whose kind is unknown, since counting its kind would make the
        // totals below meaningless.
        ASSERT_TRUE(tree.member_kind_known[m]) << m;
        ++counts[tree.member_kind[m]];
    }
    const std::map<ItemKind, int> expected{
        {ItemKind::window_item, 1},   {ItemKind::transform_item, 25}, {ItemKind::filled_rect, 78},
        {ItemKind::border_rect, 101}, {ItemKind::shadow_rect, 5},     {ItemKind::clip_item, 9},
        {ItemKind::text_item, 83},    {ItemKind::empty_item, 31},     {ItemKind::opacity_item, 26},
        {ItemKind::path_item, 12},    {ItemKind::key_area, 30},       {ItemKind::pointer_area, 35},
    };
    // Whole maps are compared, so a kind missing from the expected list fails as well as a wrong
    // count. The twelve counts add up to item_count, 436.
    EXPECT_EQ(counts, expected);
}

TEST(MainWindowTree, ExactlyTheTextsAreAccessible) {
    int accessible = 0;
    for (std::size_t m = 0; m < tree.item_count; ++m) {
        const bool text = tree.member_kind[m] == ItemKind::text_item;
        // Checked in both directions: a text without the flag fails, and so does any other item
        // that has it. Members are numbered apart from nodes, so member_node leads to the node,
        // whose number the failure prints.
        EXPECT_EQ(tree.nodes[tree.member_node[m]].accessible != 0, text) << tree.member_node[m];
        accessible += text;
    }
    EXPECT_EQ(accessible, 83);
    for (const ItemNode& n : tree.nodes) {
        // Dynamic nodes are not reached through the member loop above, so they are checked here
        // over the node array.
        if (n.is_dynamic()) {
            EXPECT_EQ(n.accessible, 0);
        }
    }
}

TEST(MainWindowTree, Anchors) {
    // A node's children are a run starting at first_child: the root's two are nodes 1 and 2. Node
    // 549 is the last of the 550.
    EXPECT_EQ(tree.nodes[0].first_child, 1u);
    EXPECT_EQ(tree.nodes[0].child_count, 2u);
    EXPECT_EQ(tree.nodes[2].first_child, 549u); // the preset menu's only child: the popup
    struct Dyn {
        const char* what;
        std::uint32_t dyn_index, node;
    };
    // Dynamic indices do not follow node order: index 29 is node 199, but index 30 is node 75. The
    // indices left out here (7-27, 31-42, 45-50 and 53-82) are the knobs', so this table and the
    // one in KnobNodes cover all 114 once each.
    const Dyn dyns[] = {
        {"preset name editor", 0, 19},
        {"A/B glow", 1, 49},
        {"A/B tint", 2, 50},
        {"A/B focus ring", 3, 54},
        {"BYPASS glow", 4, 62},
        {"BYPASS tint", 5, 63},
        {"BYPASS focus ring", 6, 67},
        {"time division selector", 28, 198},
        {"free time caption", 29, 199},
        {"DELAY title", 30, 75},
        {"SIDECHAIN title", 43, 203},
        {"gate steps", 44, 307},
        {"pan rate note", 51, 350},
        {"MOTION title", 52, 295},
        {"DELAY ENVELOPES title", 83, 393},
        {"brand label", 84, 26},
        {"echo ruler marks", 85, 90},
        {"echo taps", 86, 88},
        {"echo note", 87, 89},
        {"MODE cells", 88, 196},
        {"MODE flash", 89, 197},
        {"SOURCE cells", 90, 211},
        {"SOURCE flash", 91, 212},
        {"LISTEN glow", 92, 282},
        {"LISTEN flash", 93, 284},
        {"LISTEN focus", 94, 287},
        {"GATE DIV cells", 95, 311},
        {"GATE DIV flash", 96, 312},
        {"PING PONG glow", 97, 319},
        {"PING PONG flash", 98, 321},
        {"PING PONG focus", 99, 324},
        {"REVERSE glow", 100, 328},
        {"REVERSE flash", 101, 330},
        {"REVERSE focus", 102, 333},
        {"GATE glow", 103, 337},
        {"GATE flash", 104, 339},
        {"GATE focus", 105, 342},
        {"WAVE cells", 106, 345},
        {"WAVE flash", 107, 346},
        {"PAN SYNC glow", 108, 354},
        {"PAN SYNC flash", 109, 356},
        {"PAN SYNC focus", 110, 359},
        {"PAN DIVISION cells", 111, 360},
        {"PAN DIVISION flash", 112, 361},
        {"preset popup", 113, 549},
    };
    for (const Dyn& d : dyns) {
        // Index to node and node back to index must agree, so a shift in either numbering shows up
        // under the widget's name.
        EXPECT_EQ(tree.dyn_node[d.dyn_index], d.node) << d.what;
        EXPECT_TRUE(tree.nodes[d.node].is_dynamic()) << d.what;
        EXPECT_EQ(tree.nodes[d.node].dyn_index(), d.dyn_index) << d.what;
    }
    // Toggle bodies hold their glow first; the echo panel's children start at 81.
    EXPECT_EQ(tree.nodes[49].parent_index(), 48u);
    EXPECT_EQ(tree.nodes[62].parent_index(), 61u);
    EXPECT_EQ(tree.nodes[48].first_child, 49u);
    EXPECT_EQ(tree.nodes[88].parent_index(), 81u);
}

// Each knob: its cell, host flash, focus ring and ring repeater, in the
// window's knob order (dynamic indices ring, flash, focus from 7 on, with the
// other nodes in between).
TEST(MainWindowTree, KnobNodes) {
    struct Knob {
        std::uint32_t cell, flash, focus, ring, first_dyn;
    };
    // Each row keeps the same offsets from its cell: flash +4, focus +7, ring +8. For cell 96 that
    // gives 100, 103 and 104. A node added inside the knob's cell shifts these, and one added
    // before it shifts the whole row.
    const std::array<Knob, 23> knobs{{
        {96, 100, 103, 104, 7},   {109, 113, 116, 117, 10}, {122, 126, 129, 130, 13},
        {139, 143, 146, 147, 16}, {152, 156, 159, 160, 19}, {165, 169, 172, 173, 22},
        {178, 182, 185, 186, 25}, {227, 231, 234, 235, 31}, {240, 244, 247, 248, 34},
        {253, 257, 260, 261, 37}, {266, 270, 273, 274, 40}, {364, 368, 371, 372, 45},
        {377, 381, 384, 385, 48}, {408, 412, 415, 416, 53}, {421, 425, 428, 429, 56},
        {434, 438, 441, 442, 59}, {447, 451, 454, 455, 62}, {460, 464, 467, 468, 65},
        {484, 488, 491, 492, 68}, {497, 501, 504, 505, 71}, {510, 514, 517, 518, 74},
        {523, 527, 530, 531, 77}, {536, 540, 543, 544, 80},
    }};
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        SCOPED_TRACE(k);
        const Knob& knob = knobs[k];
        EXPECT_EQ(tree.nodes[knob.flash].parent_index(), knob.cell);
        EXPECT_EQ(tree.nodes[knob.focus].parent_index(), knob.cell);
        // The ring hangs one level deeper than the flash and focus: for cell 96 its parent is node
        // 99.
        EXPECT_EQ(tree.nodes[knob.ring].parent_index(), knob.cell + 3); // the dial face
        // The three dynamic indices are consecutive but not in node order: the ring comes first
        // although its node number is the highest.
        EXPECT_EQ(tree.dyn_node[knob.first_dyn], knob.ring);
        EXPECT_EQ(tree.dyn_node[knob.first_dyn + 1], knob.flash);
        EXPECT_EQ(tree.dyn_node[knob.first_dyn + 2], knob.focus);
    }
}

} // namespace
} // namespace larkspur::ui
