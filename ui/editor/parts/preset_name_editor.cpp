/*
 * Positions the save box, wires its text and clicks, and answers accessibility requests for its
 * text field. The text is shared state: init links the field both ways with the main window's
 * save_name, and the save click and the placeholder's condition read save_name, not the field.
 * Callbacks that need the window later hold it weakly. In init, values are set, linked or bound
 * first, and the fixed ones are frozen in one pass at the end.
 */
#include "ui/editor/parts/preset_name_editor.h"

#include "platform/fatal.h"
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {

RectF PresetNameEditor::item_geometry(std::uint32_t index) {
    if (index == node_of<&PresetNameEditor::box>) {
        // Entry 5 of the header row's layout gives the box's x and width; its top and height are
        // fixed. The other nodes fall through to the rectangles declared in rects().
        const LayoutCache& row = owner().layout.layout(Box::header_row);
        return {row.entry(5, 0, 0), 0, row.entry(5, 1, 0), 30};
    }
    return detail::declared_geometry(*this, index);
}

LayoutInfo PresetNameEditor::layout_info(Orientation orientation) {
    LayoutInfo info;
    // Equal minimum, maximum and preferred sizes keep the header layout from resizing the box. The
    // declared rectangles count on this: the button starts at 114 and is 44 wide, so it ends at
    // 158, 2 px inside the 160.
    info.min = info.max = info.preferred = orientation == Orientation::horizontal ? 160.0f : 30.0f;
    return info;
}

void PresetNameEditor::accessible_action(std::uint32_t index, AccessibleAction action,
                                         const SharedText& value) {
    if (index != node_of<&PresetNameEditor::field>) return;
    // These are the two actions that accessible_actions offers; a new one has to be added in both
    // places. Anything else is dropped silently.
    if (action != AccessibleAction::set_value && action != AccessibleAction::set_selection) return;
    text_field_accessible_action(field, action, value.view());
}

AccessibleActions PresetNameEditor::accessible_actions(std::uint32_t index) {
    if (index != node_of<&PresetNameEditor::field>) return 0;
    return action_bit(AccessibleAction::set_value) | action_bit(AccessibleAction::set_selection);
}

bool PresetNameEditor::accessible_string_property(std::uint32_t index, AccessibleStringProperty which,
                                                  SharedText& out) {
    if (index == node_of<&PresetNameEditor::field>) return text_field_accessible_string(field, which, out);
    // Nodes other than the field get the base type's answer.
    return ComponentType<PresetNameEditor>::accessible_string_property(index, which, out);
}

Color PresetNameEditor::text_colour_1() {
    // The selection bindings made in init call this, so the globals link must be set before those
    // colours are first read.
    if (!globals) fatal("text_colour: globals link is not set (absent value)");
    return globals->style().accent_color.get();
}

Color PresetNameEditor::text_colour_2() {
    if (!globals) fatal("text_colour: globals link is not set (absent value)");
    return globals->style().scheme_background.get().color();
}

void PresetNameEditor::init() {
    // This reference is used only while init runs. The save handler and the hint's condition,
    // which run later, capture a weak handle instead and so do not keep the window alive.
    MainWindow& w = main_window_of(owner());
    box.background.set(Brush(palette::panel_bg));
    box.border_color.set(Brush(palette::border_subtle));
    box.border_width.set(1);
    box.border_radius.set(6);
    box_touch.mouse_cursor.set(CursorShape::ibeam);
    save_touch.mouse_cursor.set(CursorShape::pointing_hand);
    // The border focuses the field, as a programmatic focus change.
    box_touch.clicked.set_handler([this] {
        // With no window adapter yet there is nothing to focus, and the click has no effect.
        if (Rc<WindowAdapter> a = globals->existing_window_adapter())
            a->window().set_focus_item(ItemWeak{self, node_of<&PresetNameEditor::field>});
    });
    // Typing updates save_name, and a change to save_name elsewhere shows up in the field.
    Property<SharedText>::link_two_way(w.save_name, field.text);
    field.font_family.set(SharedText(palette::font_ui));
    field.font_size.set(10);
    field.color.set(Brush(palette::text_primary));
    field.cursor_width.set(1);
    field.vertical_alignment.set(paint::VAlign::center);
    // Bound, not set, so that the selection colours follow a change of style; for that reason they
    // are missing from the freezing pass below.
    field.selection_background.set_binding([this] { return Brush(text_colour_1()); });
    field.selection_foreground.set_binding([this] { return Brush(text_colour_2()); });
    field.max_length.set(preset_name_max_length);
    button.background.set(Brush(Color::rgb(0x1A1D33)));
    button.border_radius.set(5);
    label.text.set(SharedText("SAVE"));
    label.font_family.set(SharedText(palette::font_ui));
    label.font_size.set(8);
    label.font_weight.set(700);
    label.letter_spacing.set(0.8f);
    label.color.set(Brush(palette::accent_cyan));
    label.horizontal_alignment.set(paint::HAlign::center);
    label.vertical_alignment.set(paint::VAlign::center);
    // The name exactly as typed, empty too; nothing once the window is gone.
    MainWindowWeak weak = w.weak_from_this();
    save_touch.clicked.set_handler([weak] {
        if (MainWindowStrong window = weak.lock()) window->save_requested(window->save_name.get());
    });
    hint.condition.set_binding([weak] {
        MainWindowStrong window = weak.lock();
        // A window that is gone counts as an empty name, and the test for it comes first so that
        // save_name is never read through a null handle. An empty name shows the hint; "A" hides
        // it.
        return !window || window->save_name.get().view().empty();
    });

    // Freezing comes after all the sets above. field.text is left out because the two-way link
    // must go on changing it.
    box.background.set_constant();
    box.border_color.set_constant();
    box.border_width.set_constant();
    box.border_radius.set_constant();
    for (PointerArea* p : {&box_touch, &save_touch}) {
        p->enabled.set_constant();
        p->mouse_cursor.set_constant();
    }
    field.font_family.set_constant();
    field.font_size.set_constant();
    field.color.set_constant();
    field.horizontal_alignment.set_constant();
    field.vertical_alignment.set_constant();
    field.cursor_width.set_constant();
    // Nothing above sets enabled, single_line or read_only, so they are frozen at their defaults.
    field.enabled.set_constant();
    field.single_line.set_constant();
    field.read_only.set_constant();
    button.background.set_constant();
    button.border_radius.set_constant();
    label.text.set_constant();
    label.font_family.set_constant();
    label.font_size.set_constant();
    label.font_weight.set_constant();
    label.letter_spacing.set_constant();
    label.color.set_constant();
    label.horizontal_alignment.set_constant();
    label.vertical_alignment.set_constant();
}

} // namespace larkspur::ui
