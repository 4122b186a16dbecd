// The header's save box: a one-line field bound both ways to the window's
// save name, the "SAVE AS…" placeholder under it while the name is empty, and
// the SAVE button that sends the name exactly as typed. A click on the box's
// border focuses the field; Return saves nothing.
#pragma once

#include <cstdint>

#include "ui/editor/parts/caption.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

struct MainWindowItems;
struct PresetNameEditor;

namespace captions {
struct SaveAsHint {
    using Owner = PresetNameEditor;
    static constexpr const char* text = "SAVE AS\u2026";
    static constexpr CaptionLook look{
        palette::font_ui,         9, 0, palette::text_hint, 0, paint::HAlign::left, paint::VAlign::center,
        paint::TextOverflow::clip};
    template <class O, class C> static RectF box(O&, C&) { return {8, 0, 110, 30}; }
};
} // namespace captions

using SaveAsHint = Caption<captions::SaveAsHint>;

// The longest name the field takes, in characters: far more than the box, the
// preset bar or a menu row shows, and short enough that a pasted text of
// megabytes never becomes a name to lay out, store and compare.
inline constexpr std::int32_t preset_name_max_length = 128;

struct PresetNameEditor final : ComponentType<PresetNameEditor> {
    using Owner = MainWindowItems;
    BorderRect box;
    PointerArea box_touch;
    ConditionalNode<SaveAsHint> hint;
    TextField field;
    BorderRect button;
    TextItem label;
    PointerArea save_touch;

    static constexpr auto description = shape::border(shape::pointer(), shape::dyn(), shape::field(),
                                                      shape::border(shape::text(), shape::pointer()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PresetNameEditor::box, &PresetNameEditor::box_touch, &PresetNameEditor::field,
                            &PresetNameEditor::button, &PresetNameEditor::label,
                            &PresetNameEditor::save_touch);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&PresetNameEditor::hint); }
    static constexpr auto rects() {
        return std::tuple(at<&PresetNameEditor::box_touch>(RectF{0, 0, 160, 30}),
                          at<&PresetNameEditor::field>(RectF{8, 6, 110, 18}),
                          at<&PresetNameEditor::button>(RectF{114, 2, 44, 26}),
                          at<&PresetNameEditor::label>(RectF{0, 0, 44, 26}),
                          at<&PresetNameEditor::save_touch>(RectF{0, 0, 44, 26}));
    }
    // The box stands where the header row puts the save box; the rest is constant.
    RectF item_geometry(std::uint32_t index);
    // Fixed at 160 x 30.
    LayoutInfo layout_info(Orientation orientation);
    void accessible_action(std::uint32_t index, AccessibleAction action, const SharedText& value);
    AccessibleActions accessible_actions(std::uint32_t index);
    bool accessible_string_property(std::uint32_t index, AccessibleStringProperty which, SharedText& out);
    // The field's selection colours, from the tree's style: the accent (the
    // background) and the scheme's brush (the text), a gradient by its first stop.
    Color text_colour_1();
    Color text_colour_2();
    void init(); // preset_name_editor.cpp
};

} // namespace larkspur::ui
