// The main window's constant-property freeze: the list's shape against the
// window's regions and kinds, the exact set of frozen properties after a real
// MainWindow::create, what stays live, and a window driven through everything
// it does with fatal stops turned into test failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fatal_test_seam.h"
#include "tests/ui/editor/main_window_fixture.h"
#include "ui/editor/constant_freeze.h"
#include "ui/editor/main_window.h"
#include "ui/editor/parts/preset_menu_parts.h"
#include "ui/editor/parts/preset_name_editor.h"
#include "ui/editor/parts/selector_cell.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

using R = FreezeRole;
using K = FreezeKind;
using G = FreezeRegion;

MainWindowStrong make_window() {
    HeadlessWindowAdapter::install();
    auto made = MainWindow::create();
    EXPECT_TRUE(made.ok()) << made.error().to_string();
    return made.ok() ? made.value() : MainWindowStrong();
}

std::string describe(G g, K k, R r) {
    return std::string(freeze_region_name(g)) + " / " + std::string(freeze_kind_name(k)) + " / " +
           std::string(freeze_role_name(r));
}

// ---- shape ------------------------------------------------------------------------------

// What the list names per region and kind (entries, text, bordered, fill,
// focus, shadow, transform, clip, pointer, window, declared).
struct RegionShape {
    G region;
    int entries;
    int by_kind[freeze_kind_count];
};
constexpr RegionShape region_shapes[] = {
    {G::frame_and_header, 152, {82, 20, 13, 6, 10, 1, 0, 14, 4, 2}},
    {G::knobs, 1242, {805, 253, 46, 69, 0, 46, 0, 23, 0, 0}},
    {G::delay, 62, {34, 4, 2, 0, 10, 0, 12, 0, 0, 0}},
    {G::sidechain, 62, {34, 4, 2, 0, 10, 0, 12, 0, 0, 0}},
    {G::motion, 82, {53, 4, 3, 0, 10, 0, 12, 0, 0, 0}},
    {G::envelopes, 64, {34, 4, 4, 0, 10, 0, 12, 0, 0, 0}},
    {G::widgets, 111, {0, 40, 5, 0, 0, 0, 0, 0, 0, 66}},
};

// What the list names per kind and role, over the whole window.
struct RoleShape {
    K kind;
    R role;
    int named;
};
// clang-format off
constexpr RoleShape role_shapes[] = {
    {K::text, R::width, 52}, {K::text, R::height, 58}, {K::text, R::text, 34},
    {K::text, R::font_size, 60}, {K::text, R::font_weight, 60}, {K::text, R::colour, 58},
    {K::text, R::horizontal_alignment, 60}, {K::text, R::vertical_alignment, 60},
    {K::text, R::maximum_lines, 60}, {K::text, R::font_family, 60}, {K::text, R::italic, 60},
    {K::text, R::wrap, 60}, {K::text, R::overflow, 60}, {K::text, R::letter_spacing, 60},
    {K::text, R::line_height, 60}, {K::text, R::stroke_colour, 60}, {K::text, R::stroke_width, 60},
    {K::text, R::stroke_style, 60},
    {K::bordered_rect, R::background, 87}, {K::bordered_rect, R::border_width, 89},
    {K::bordered_rect, R::border_radius, 89}, {K::bordered_rect, R::border_colour, 64},
    {K::fill_rect, R::background, 75},
    {K::focus_scope, R::enabled, 25}, {K::focus_scope, R::focus_on_click, 25},
    {K::focus_scope, R::focus_on_tab, 25},
    {K::drop_shadow, R::top_left_radius, 5}, {K::drop_shadow, R::top_right_radius, 5},
    {K::drop_shadow, R::bottom_left_radius, 5}, {K::drop_shadow, R::bottom_right_radius, 5},
    {K::drop_shadow, R::offset_x, 5}, {K::drop_shadow, R::offset_y, 5}, {K::drop_shadow, R::colour, 5},
    {K::drop_shadow, R::blur, 5}, {K::drop_shadow, R::spread, 5}, {K::drop_shadow, R::inset, 5},
    {K::transform, R::rotation, 1}, {K::transform, R::scale_x, 23}, {K::transform, R::scale_y, 23},
    {K::clip_box, R::top_left_radius, 8}, {K::clip_box, R::top_right_radius, 8},
    {K::clip_box, R::bottom_left_radius, 8}, {K::clip_box, R::bottom_right_radius, 8},
    {K::clip_box, R::border_width, 8}, {K::clip_box, R::focus_walk, 8},
    {K::pointer_area, R::enabled, 30}, {K::pointer_area, R::mouse_cursor, 7},
    {K::window, R::title, 1}, {K::window, R::frameless, 1}, {K::window, R::resize_border_width, 1},
    {K::window, R::icon, 1},
    {K::declared, R::interval, 2},
    {K::declared, R::name, 4}, {K::declared, R::colour, 4}, {K::declared, R::width, 9},
    {K::declared, R::height, 14}, {K::declared, R::x, 9}, {K::declared, R::y, 11},
    {K::declared, R::font_size, 5}, {K::declared, R::label, 5}, {K::declared, R::curve_colour, 2},
    {K::declared, R::maximum_list_height, 1}, {K::declared, R::minimum_overlay_height, 1},
    {K::declared, R::list_width, 1},
};
// clang-format on

// Where our kinds differ from the list's terms. Without property: roles the list names that nothing on
// our kinds carries. Carried twice: a role with a further property of ours.
struct RoleDifference {
    K kind;
    R role;
    int count;
};
// clang-format off
constexpr RoleDifference without_property[] = {
    // a clip box has one radius for all four corners, and no focus-walk flag
    {K::clip_box, R::top_left_radius, 8}, {K::clip_box, R::top_right_radius, 8},
    {K::clip_box, R::bottom_left_radius, 8}, {K::clip_box, R::bottom_right_radius, 8},
    {K::clip_box, R::focus_walk, 8},
    // the widgets' geometry comes from where the window places them
    // (icons 4 x 4; selectors' widths 3, heights 5, x 2, y 3; the switches'
    // x 2, y 3; the echo panel's, meter's and pan display's sizes; the menu's x and y)
    {K::declared, R::width, 9}, {K::declared, R::height, 14},
    {K::declared, R::x, 9}, {K::declared, R::y, 11},
};
constexpr RoleDifference carried_twice[] = {
    // the radius of all four corners, beside a shadow's own corner radii, in a clip box alone
    {K::drop_shadow, R::corner_radius, 5}, {K::clip_box, R::corner_radius, 8},
    // the window's own title, which the element takes; the icon's colour with its path
    {K::window, R::title, 1}, {K::window, R::icon, 1},
};
// clang-format on

TEST(ConstantFreezeShape, TheListNamesEveryRegionKindAndRoleOfTheWindow) {
    MainWindowStrong w = make_window();
    ASSERT_TRUE(w);
    const ConstantList list = constant_property_list(*w);

    std::map<std::pair<G, K>, int> named_by_region_kind;
    std::map<G, int> named_by_region;
    std::map<std::pair<K, R>, int> named_by_kind_role, resolved_by_kind_role;
    for (const NamedRole& n : list.named) {
        ++named_by_region_kind[{n.region, n.kind}];
        ++named_by_region[n.region];
        ++named_by_kind_role[{n.kind, n.role}];
    }
    for (const ListedProperty& p : list.properties) ++resolved_by_kind_role[{p.kind, p.role}];

    for (const RegionShape& r : region_shapes) {
        EXPECT_EQ(named_by_region[r.region], r.entries) << freeze_region_name(r.region);
        for (int k = 0; k < freeze_kind_count; ++k)
            EXPECT_EQ((named_by_region_kind[{r.region, K(k)}]), r.by_kind[k])
                << freeze_region_name(r.region) << " / " << freeze_kind_name(K(k));
    }
    // Every role named as often as the list names it, and resolved to as many
    // properties less the roles we have no property for, plus those carried twice.
    std::map<std::pair<K, R>, int> expected_resolved;
    for (const RoleShape& s : role_shapes) {
        EXPECT_EQ((named_by_kind_role[{s.kind, s.role}]), s.named) << describe(G::widgets, s.kind, s.role);
        expected_resolved[{s.kind, s.role}] += s.named;
    }
    for (const RoleDifference& d : without_property) expected_resolved[{d.kind, d.role}] -= d.count;
    for (const RoleDifference& d : carried_twice) expected_resolved[{d.kind, d.role}] += d.count;
    for (const auto& [key, count] : named_by_kind_role)
        EXPECT_TRUE(expected_resolved.count(key))
            << "named but not in the tables: " << freeze_kind_name(key.first) << " / "
            << freeze_role_name(key.second) << " x" << count;
    for (const auto& [key, count] : expected_resolved)
        EXPECT_EQ(resolved_by_kind_role[key], count)
            << freeze_kind_name(key.first) << " / " << freeze_role_name(key.second);
    for (const auto& [key, count] : resolved_by_kind_role)
        EXPECT_TRUE(expected_resolved.count(key))
            << "resolved but not in the tables: " << freeze_kind_name(key.first) << " / "
            << freeze_role_name(key.second) << " x" << count;

    // No property twice, none with a binding.
    std::set<const PropertyBase*> seen;
    for (const ListedProperty& p : list.properties) {
        EXPECT_TRUE(seen.insert(p.property).second) << "listed twice: " << describe(p.region, p.kind, p.role);
        EXPECT_FALSE(p.bound) << "bound: " << describe(p.region, p.kind, p.role);
    }
}

// ---- the exact set ------------------------------------------------------------------------

template <class... P> void add(std::vector<PropertyBase*>& out, P*... p) {
    (out.push_back(p), ...);
}

template <class Item> void add_item_properties(Item& item, std::vector<PropertyBase*>& out) {
    std::apply([&](auto... member) { (out.push_back(&(item.*member)), ...); }, Item::properties());
}

template <class... Kinds> void add_item_ref(ItemRef ref, std::vector<PropertyBase*>& out) {
    ((ref.as<Kinds>() ? add_item_properties(*ref.as<Kinds>(), out) : void()), ...);
}

// The window's items but the widgets' inner ones (their roots stay), with
// every property of each.
template <class Wd> void add_inner_items(Wd& w, std::set<const void*>& out) {
    for (std::size_t k = 1; k < Wd::tree.item_count; ++k) out.insert(detail::members_of<Wd>[k](w).item);
}

std::vector<PropertyBase*> in_scope_properties(MainWindow& w) {
    MainWindowItems& v = w.view;
    std::set<const void*> inner;
    add_inner_items(v.header_bar, inner);
    for (Icon* i : {&v.previous_icon, &v.next_icon, &v.undo_icon, &v.redo_icon}) add_inner_items(*i, inner);
    add_inner_items(v.echo_panel, inner);
    for (SegmentedSelector* s : {&v.mode_selector, &v.source_selector, &v.gate_division_selector,
                                 &v.wave_selector, &v.pan_division_selector})
        add_inner_items(*s, inner);
    add_inner_items(v.gain_reduction_meter, inner);
    for (ToggleSwitch* s :
         {&v.listen_switch, &v.ping_pong_switch, &v.reverse_switch, &v.gate_switch, &v.pan_sync_switch})
        add_inner_items(*s, inner);
    add_inner_items(v.pan_lfo_display, inner);
    add_inner_items(v.vol_env_display, inner);
    add_inner_items(v.filter_env_display, inner);
    add_inner_items(v.preset_menu, inner);

    std::vector<PropertyBase*> out;
    for (std::size_t k = 0; k < MainWindowItems::tree.item_count; ++k) {
        ItemRef ref = detail::members_of<MainWindowItems>[k](v);
        if (inner.count(ref.item)) continue;
        add_item_ref<WindowItem, FilledRect, BorderRect, ShadowRect, ClipItem, OpacityItem, TransformItem,
                     TextItem, PathItem, PointerArea, KeyArea, TextField, ScrollArea>(ref, out);
    }
    // The widgets' inputs.
    for (Icon* i : {&v.previous_icon, &v.next_icon, &v.undo_icon, &v.redo_icon})
        add(out, &i->name, &i->colour);
    for (SegmentedSelector* s : {&v.mode_selector, &v.source_selector, &v.gate_division_selector,
                                 &v.wave_selector, &v.pan_division_selector})
        add(out, &s->options, &s->selected, &s->highlight, &s->font_size);
    for (ToggleSwitch* s :
         {&v.listen_switch, &v.ping_pong_switch, &v.reverse_switch, &v.gate_switch, &v.pan_sync_switch})
        add(out, &s->checked, &s->highlight, &s->label.text);
    add(out, &v.echo_panel.feedback, &v.echo_panel.ping_pong, &v.echo_panel.time, &v.echo_panel.reverse,
        &v.gain_reduction_meter.gain_reduction, &v.gain_reduction_meter.status_text);
    for (EnvelopeDisplay* d : {&v.vol_env_display, &v.filter_env_display})
        add(out, &d->curve_colour, &d->attack, &d->decay, &d->sustain, &d->release);
    PresetMenu& m = v.preset_menu;
    add(out, &m.current_name, &m.names, &m.open, &m.max_list_height, &m.backdrop_min_height, &m.popup_width,
        &m.popup_x, &m.popup_y);
    add(out, &m.scale);
    // The window's own declared properties, its knobs' and header toggles'.
#define LARKSPUR_X(id, type, initial, flag) add(out, &w.id, &w.id##_automated);
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    add(out, &w.current_preset, &w.preset_label, &w.save_name, &w.preset_names, &w.sidechain_status,
        &w.gain_reduction, &w.ab_slot, &w.title, &w.ui_scale, &w.preset_menu_open, &w.preset_anchor,
        &w.slot_b_active, &w.division_text, &w.pan_division_text, &w.sync_mode, &w.gate_step_weights,
        &w.sidechain_content_width);
    // The layouts, their companions and the widths between them.
    for (auto& p : v.layout.solved) out.push_back(&p);
    for (auto* list : {&v.layout.horizontal, &v.layout.vertical})
        for (auto& p : *list) out.push_back(&p);
    add(out, &v.layout.sidechain_content_width, &v.layout.envelopes_content_width,
        &v.layout.motion_right_column_width, &v.layout.vol_env_column_width,
        &v.layout.filter_env_column_width);
    add(out, &w.status_timer.interval_ms, &w.status_timer.running, &w.automation_timer.interval_ms,
        &w.automation_timer.running);
    v.for_each_knob([&out](auto& knob) { out.push_back(&knob.value); });
    add(out, &v.ab_toggle.source, &v.ab_toggle.pressed, &v.ab_toggle.on, &v.bypass_toggle.source,
        &v.bypass_toggle.pressed, &v.bypass_toggle.on);
    return out;
}

// How many properties the shape tables above give the list: every role as
// often as it is named, less those without a property, plus those carried twice.
std::size_t properties_by_the_tables() {
    int n = 0;
    for (const RoleShape& s : role_shapes) n += s.named;
    for (const RoleDifference& d : without_property) n -= d.count;
    for (const RoleDifference& d : carried_twice) n += d.count;
    return std::size_t(n);
}

// The oracle is the shape tables: the list the freeze works from is the
// product's own, and the shape test holds it to the tables (per region, kind
// and role, and here in its size). What this test adds is that exactly the
// list's properties, and the window element's own settings, are constant.
TEST(ConstantFreezeExactSet, AfterCreateExactlyWhatTheShapeTablesListAndTheWindowsOwnSettingsAreConstant) {
    MainWindowStrong w = make_window();
    ASSERT_TRUE(w);
    const ConstantList list = constant_property_list(*w);
    ASSERT_EQ(list.properties.size(), properties_by_the_tables());
    std::set<const PropertyBase*> expected;
    for (const ListedProperty& p : list.properties) expected.insert(p.property);
    // The window element's own freeze at the end of its initialisation.
    WindowItem& item = w->view.window;
    for (PropertyBase* p : std::initializer_list<PropertyBase*>{
             &item.background, &item.always_on_top, &item.default_font_family, &item.default_font_size,
             &item.default_font_weight})
        expected.insert(p);

    const std::vector<PropertyBase*> scope = in_scope_properties(*w);
    const std::set<const PropertyBase*> scoped(scope.begin(), scope.end());
    for (const ListedProperty& p : list.properties)
        EXPECT_TRUE(scoped.count(p.property))
            << "listed outside the window: " << describe(p.region, p.kind, p.role);
    int frozen = 0;
    for (std::size_t i = 0; i < scope.size(); ++i) {
        const PropertyBase* p = scope[i];
        EXPECT_EQ(p->is_constant(), expected.count(p) == 1) << "property " << i << " of the window's scope";
        if (p->is_constant()) {
            ++frozen;
            EXPECT_EQ(p->dependant_count(), 0u) << "a constant property with a dependant: " << i;
        }
    }
    EXPECT_EQ(std::size_t(frozen), expected.size());
}

// ---- what stays live ----------------------------------------------------------------------

TEST(ConstantFreezeLive, WhatFollowsTheWindowsStateIsNotConstant) {
    MainWindowStrong w = make_window();
    ASSERT_TRUE(w);
    MainWindowItems& v = w->view;
    const std::pair<const char*, const PropertyBase*> rows[] = {
        {"TIME's container opacity (dims while synced)", &v.time_knob.wrapper.opacity},
        {"FEEDBACK's container opacity (1, set once)", &v.feedback_knob.wrapper.opacity},
        {"a pointer pivot's origin (set once)", &v.mix_knob.pointer_turn.origin},
        {"a pointer pivot's rotation", &v.tone_knob.pointer_turn.rotation},
        {"a dial's border colour", &v.drive_knob.dial.border_color},
        {"a drag area's cursor", &v.pan_rate_knob.pointer.mouse_cursor},
        {"a read-out's text", &v.vol_depth_knob.value_text.text},
        {"a section clip's flag", &v.delay_clip.clip},
        {"a content clip's flag", &v.envelopes_content_clip.clip},
        {"A/B frame background", &v.ab_toggle.body.background},
        {"A/B frame border colour", &v.ab_toggle.body.border_color},
        {"BYPASS frame background", &v.bypass_toggle.body.background},
        {"BYPASS frame border colour", &v.bypass_toggle.body.border_color},
        {"A/B label text", &v.ab_toggle.label.text},
        {"A/B label colour", &v.ab_toggle.label.color},
        {"BYPASS label colour", &v.bypass_toggle.label.color},
        {"the header title's width", &v.title.width},
        {"the preset name", &v.name_text.text},
        {"the tempo read-out's text", &v.bpm_text.text},
        {"the tempo read-out's width", &v.bpm_text.width},
        {"SOURCE's width", &v.source_caption.width},
        {"WAVE's width", &v.wave_caption.width},
        {"VOL ENV's width", &v.vol_env_caption.width},
        {"the switch row's layout", &v.layout.solved[std::size_t(Box::switch_row)]},
        {"a knob's focus", &v.sidechain_hp_knob.keys.has_focus},
        {"A/B's focus", &v.ab_toggle.keys.has_focus},
        {"a pointer area's pressed flag", &v.undo_pointer.pressed},
        {"a pointer area's hover", &v.filter_depth_knob.pointer.has_hover},
        {"MODE's options", &v.mode_selector.options},
        {"WAVE's options", &v.wave_selector.options},
        {"a selector's index", &v.source_selector.selected},
        {"a switch's on state", &v.gate_switch.checked},
        {"the menu's rows", &v.preset_menu.names},
        {"the menu's popup x", &v.preset_menu.popup_x},
        {"the window's width", &v.window.width},
        {"the design scale", &w->ui_scale},
        {"the design transform's scale", &v.design.scale_x},
        {"the design transform's origin", &v.design.origin},
        {"a knob's value", &v.time_knob.value},
        {"a parameter", &w->feedback},
        {"an automation flag", &w->feedback_automated},
        {"the current preset", &w->current_preset},
        {"the status timer's running flag", &w->status_timer.running},
        {"the automation timer's running flag", &w->automation_timer.running},
        {"the sidechain status", &w->sidechain_status},
    };
    for (const auto& [what, p] : rows) EXPECT_FALSE(p->is_constant()) << what;
}

// ---- the header's mark, frozen by its own initialisation --------------------------------

// The logo's two backgrounds and every setting of its three paths: 44 values,
// the view box counted as its four (x, y, width and height) as the list counts
// them; not the dimming layer's opacity nor the brand label's condition.
TEST(ConstantFreezeHeaderBar, TheHeaderBarFreezesItsOwnFortyFourValues) {
    MainWindowStrong w = make_window();
    ASSERT_TRUE(w);
    HeaderBar& bar = w->view.header_bar;
    int values = 0;
    auto frozen = [&values](const PropertyBase& p, int counted_as, const char* what) {
        EXPECT_TRUE(p.is_constant()) << what;
        if (p.is_constant()) values += counted_as;
    };
    frozen(bar.root.background, 1, "the mark's cell");
    frozen(bar.logo.background, 1, "the logo box");
    for (PathItem* path : {&bar.logo_arc, &bar.logo_wave, &bar.logo_echo}) {
        SCOPED_TRACE(path == &bar.logo_arc ? "wings" : path == &bar.logo_wave ? "monogram" : "highlight");
        auto one = [&](auto member) {
            constexpr bool box = std::is_same_v<decltype(member), decltype(&PathItem::view_box)>;
            frozen(path->*member, box ? 4 : 1, "a path setting");
        };
        std::apply([&](auto... member) { (one(member), ...); }, PathItem::properties());
    }
    EXPECT_EQ(values, 44);
    EXPECT_FALSE(bar.logo_echo_dim.opacity.is_constant());
    EXPECT_FALSE(bar.brand_label.condition.is_constant());
}

// ---- the window driven through everything it does ------------------------------------------

// Every fatal stop of the test becomes an exception that names its message.
class FatalThrows {
public:
    FatalThrows() { set_fatal_throws(true); }
    ~FatalThrows() { set_fatal_throws(false); }
    FatalThrows(const FatalThrows&) = delete;
    FatalThrows& operator=(const FatalThrows&) = delete;
};

class ConstantFreezeDrive : public test::MainWindowFixture {
protected:
    HeadlessWindowAdapter& headless() {
        return static_cast<HeadlessWindowAdapter&>(*window->globals->existing_window_adapter());
    }
    // Hover, press, drag, release, wheel, a key and a double click on a pointer area.
    void handle(std::uint32_t node) {
        const PointF c = centre(node);
        const float s = window->ui_scale.get();
        headless().move(c);
        headless().press(c);
        headless().move({c.x, c.y - 20 * s});
        headless().release({c.x, c.y - 20 * s});
        headless().wheel(c, 0, 1);
        headless().key(Key::up);
        headless().key(Key::character, " ");
        headless().double_click(c);
        headless().move({1, 1});
        settle();
    }
    void set_everything(float x) {
#define LARKSPUR_X(id, type, initial, flag)                                                                  \
    set_value(window->id, x);                                                                                \
    if (flag) window->id##_automated.set(x > 0.25f);
        LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
        settle();
        render("");
    }
    static void set_value(Property<float>& p, float x) {
        p.set(x);
    }
    static void set_value(Property<bool>& p, float x) {
        p.set(x > 0.25f);
    }
    static void set_value(Property<std::int32_t>& p, float x) {
        p.set(std::int32_t(x * 2));
    }

    void drive() {
        MainWindowItems& w = v();
        for (float x : {0.0f, 0.5f, 1.0f}) set_everything(x);
        set_everything(0.3f);

        // The modes, from the host and from the controls.
        for (Property<bool>* p :
             {&window->sync, &window->syncopated, &window->pan_sync, &window->gate, &window->reverse,
              &window->ping_pong, &window->bypass, &window->sidechain_listen})
            for (bool on : {true, false}) {
                p->set(on);
                settle();
            }
        window->ab_slot.set(SharedText("B"));
        settle();
        window->ab_slot.set(SharedText("A"));
        settle();
        // Every option of every selector clicked (the instances taken first:
        // a click may rebuild what is being walked).
        std::vector<ComponentRef> cells;
        auto take_cells = [&cells](SegmentedSelector& sel) {
            sel.cells.for_each_instance(
                [&cells](SegmentedSelectorCell& cell) { cells.push_back(cell.self.upgrade()); });
        };
        window->sync.set(true);
        settle();
        if (ComponentRef division = w.time_division_selector.instance())
            take_cells(division.as<TimeDivisionSelector>().selector);
        for (SegmentedSelector* sel : {&w.mode_selector, &w.source_selector, &w.gate_division_selector,
                                       &w.wave_selector, &w.pan_division_selector})
            take_cells(*sel);
        for (const ComponentRef& cell : cells)
            if (cell) click(cell, node_of<&SegmentedSelectorCell::touch>);
        cells.clear();
        for (std::uint32_t node : {node_of<&W::listen_switch, &ToggleSwitch::pointer>,
                                   node_of<&W::ping_pong_switch, &ToggleSwitch::pointer>,
                                   node_of<&W::reverse_switch, &ToggleSwitch::pointer>,
                                   node_of<&W::gate_switch, &ToggleSwitch::pointer>,
                                   node_of<&W::pan_sync_switch, &ToggleSwitch::pointer>})
            handle(node);

        // Every knob and header control by pointer, wheel, keys and double click.
        w.for_each_knob([this](auto& knob) {
            using Cell = std::remove_reference_t<decltype(knob)>;
            handle(knob.holder_node(node_of<&Cell::pointer>));
        });
        for (std::uint32_t node : {node_of<&W::ab_toggle, &HeaderToggle<AbToggleTraits>::pointer>,
                                   node_of<&W::bypass_toggle, &HeaderToggle<BypassToggleTraits>::pointer>,
                                   node_of<&W::previous_pointer>, node_of<&W::next_pointer>,
                                   node_of<&W::undo_pointer>, node_of<&W::redo_pointer>})
            handle(node);
        std::vector<ComponentRef> steps;
        w.gate_steps.for_each_instance([&steps](auto& cell) { steps.push_back(cell.self.upgrade()); });
        for (const ComponentRef& step : steps) click(step, 0);

        // Presets: a list, the current one, the menu opened, scrolled, closed, a row chosen.
        std::vector<SharedText> names;
        for (int i = 0; i < 30; ++i) names.emplace_back("Preset " + std::to_string(i + 1));
        window->set_preset_names(make_text_list(names));
        window->current_preset.set(SharedText("Preset 3"));
        settle();
        click(node_of<&W::name_pointer>);
        ComponentRef popup = w.preset_menu.popup.instance();
        EXPECT_TRUE(popup);
        if (popup) {
            headless().wheel(centre_of(popup, node_of<&PresetMenuPopup::list>), 0, -3);
            settle();
            click(popup, node_of<&PresetMenuPopup::backdrop_touch>);
        }
        click(node_of<&W::name_pointer>);
        if (ComponentRef again = w.preset_menu.popup.instance()) {
            ComponentRef row = again.as<PresetMenuPopup>().rows.instance(4);
            if (row) click(row, node_of<&PresetMenuItem::touch>);
        }
        settle();

        // The save box: typed into, saved.
        if (ComponentRef box = w.preset_name_editor.instance()) {
            click(box, node_of<&PresetNameEditor::field>);
            key("D");
            key("u");
            key("b");
            click(box, node_of<&PresetNameEditor::save_touch>);
        }

        // The status and the gain reduction, as the status timer brings them.
        for (const char* status : {"EXTERNAL", "INTERNAL", "NO SC INPUT"})
            for (float gr : {0.0f, 6.5f, 24.0f, 40.0f}) {
                window->sidechain_status.set(SharedText(status));
                window->gain_reduction.set(gr);
                window->on_status_timer();
                window->on_automation_timer();
                settle();
            }

        // Both timers stopped and started again by their running flags.
        for (PropertyTimer* t : {&window->status_timer, &window->automation_timer}) {
            t->running.set(false);
            settle();
            EXPECT_FALSE(t->active());
            t->running.set(true);
            settle();
            EXPECT_TRUE(t->active());
        }
        EXPECT_EQ(window->status_timer.active_interval_ms(), 60u);
        EXPECT_EQ(window->automation_timer.active_interval_ms(), 16u);

        // Two window sizes, then a tiny one, each drawn.
        for (paint::SizeF size : {paint::SizeF{1600, 1000}, paint::SizeF{700, 480}, paint::SizeF{20, 20}}) {
            ui().dispatch_resize(size);
            settle();
        }
        ui().dispatch_resize({1056, 709});
        render("constant-freeze-driven");
    }
};

TEST_F(ConstantFreezeDrive, NothingTheWindowDoesChangesAFrozenProperty) {
    int saved = 0, chosen = 0;
    window->save_preset.set_handler([&saved](SharedText) { ++saved; });
    window->select_preset.set_handler([&chosen](SharedText) { ++chosen; });
    {
        FatalThrows seam;
        try {
            drive();
        } catch (const FatalStop& stop) {
            ADD_FAILURE() << "the window stopped: " << stop.what();
        }
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(chosen, 1);
    MainWindowItems& w = v();
    EXPECT_EQ(w.mode_caption.text.get().view(), "MODE");
    EXPECT_EQ(w.bypass_toggle.label.text.get().view(), "BYPASS");
    EXPECT_EQ(w.listen_switch.label.text.get().view(), "LISTEN");
    EXPECT_EQ(rect(node_of<&W::mode_selector>).width, 216);
    EXPECT_EQ(w.preset_menu.max_list_height.get(), 380);
    EXPECT_EQ(w.preset_menu.backdrop_min_height.get(), 886);
    EXPECT_EQ(w.preset_menu.popup_width.get(), 140);
    EXPECT_EQ(window->title.get().view(), "Kelvar Larkspur Neo");
    EXPECT_EQ(w.window.title.get().view(), "Kelvar Larkspur Neo");
}

// The seam that the drive relies on: a changed frozen property stops, an equal write does not.
TEST_F(ConstantFreezeDrive, AChangeOfAFrozenPropertyStopsAndAnEqualWriteDoesNot) {
    FatalThrows seam;
    MainWindowItems& w = v();
    EXPECT_NO_THROW(w.mode_caption.text.set(SharedText("MODE")));
    try {
        w.mode_caption.text.set(SharedText("MOOD"));
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "Constant property being changed");
    }
    try {
        w.time_knob.caption.font_size.set(30);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "Constant property being changed");
    }
}

// ---- a second window, and the freeze's place in construction ----------------------------

TEST(ConstantFreezeWindows, ASecondWindowFreezesItsOwnListAndLeavesTheFirst) {
    MainWindowStrong first = make_window();
    ASSERT_TRUE(first);
    const ConstantList before = constant_property_list(*first);
    MainWindowStrong second = make_window();
    ASSERT_TRUE(second);
    const ConstantList list = constant_property_list(*second);
    ASSERT_EQ(list.properties.size(), before.properties.size());
    std::set<const PropertyBase*> of_first;
    for (const ListedProperty& p : before.properties) of_first.insert(p.property);
    for (const ListedProperty& p : list.properties) {
        EXPECT_TRUE(p.property->is_constant());
        EXPECT_FALSE(of_first.count(p.property));
    }
    // The first keeps working: a live change, a read-out follows.
    first->feedback.set(1.0f);
    first->globals->existing_window_adapter()->window().update();
    EXPECT_NE(first->view.feedback_knob.value_text.text.get().view(), "");
    for (const ListedProperty& p : before.properties) EXPECT_TRUE(p.property->is_constant());
}

// What the probe adapter saw of the window it was attached to.
struct ProbeSeen {
    bool attached = false, all_frozen = true, timers_running = false;
    std::size_t listed = 0;
};
ProbeSeen probe_seen;

// An adapter that looks at the window it is attached to, at the attach
// (when the toolkit first asks its size): listed frozen, no timer running.
class ProbeAdapter final : public WindowAdapter {
public:
    void show() override {}
    void hide() override {}
    bool is_visible() const override { return false; }
    void set_size(paint::SizeF s) override { size_ = s; }
    paint::SizeF size() const override {
        ComponentRef root = const_cast<ProbeAdapter*>(this)->window().component();
        if (root && !probe_seen.attached) {
            probe_seen.attached = true;
            MainWindow& w = root.as<MainWindow>();
            const ConstantList list = constant_property_list(w);
            probe_seen.listed = list.properties.size();
            for (const ListedProperty& p : list.properties)
                probe_seen.all_frozen &= p.property->is_constant();
            probe_seen.timers_running = w.status_timer.active() || w.automation_timer.active();
        }
        return size_;
    }
    void set_title(std::string_view) override {}
    void set_cursor(CursorShape) override {}
    void request_redraw(const paint::RectF&) override {}
    NativeWindowHandle native_handle() const override { return {}; }
    TextMeasurer& text_measurer() override { return measurer_; }

private:
    paint::SizeF size_{800, 600};
    FixedTextMeasurer measurer_;
};

TEST(ConstantFreezeWindows, TheListIsFrozenBeforeTheWindowGetsItsAdapterAndTimers) {
    probe_seen = ProbeSeen{};
    set_window_adapter_factory(
        []() -> UiResult<Rc<WindowAdapter>> { return Rc<WindowAdapter>(Rc<ProbeAdapter>::make()); });
    {
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        EXPECT_TRUE(made.value()->status_timer.active());
    }
    set_window_adapter_factory(nullptr);
    EXPECT_TRUE(probe_seen.attached);
    EXPECT_GT(probe_seen.listed, 0u);
    EXPECT_TRUE(probe_seen.all_frozen);
    EXPECT_FALSE(probe_seen.timers_running);
}

} // namespace
} // namespace larkspur::ui
