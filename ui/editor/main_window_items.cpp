/*
 * Gives the main window's item tree its fixed looks and texts, and answers where an item stands.
 * init() styles the items from the palette, with shared helpers for captions, panels and buttons,
 * then binds the layout and sets the conditions and the step count that no parameter changes.
 * Values that follow the window, such as the preset name and the tempo text, are left for the
 * window to bind. item_geometry() takes the window's size for two items, then tries the layout's
 * rectangles, and lastly asks the parts.
 */
#include "ui/editor/main_window_items.h"

#include <array>

#include "ui/editor/editor_palette.h"

namespace larkspur::ui {

namespace {

// The sections' row captions (MODE, SOURCE, STEPS, ...): one style, in the
// label colour unless the row has an accent of its own.
void caption(TextItem& t, const char* text, Color colour = palette::text_label) {
    // The horizontal alignment is left at the item's default, so a caption that needs another one
    // sets it after this call.
    t.text.set(SharedText(text));
    t.font_family.set(SharedText(palette::font_ui));
    t.font_size.set(10);
    t.font_weight.set(800);
    t.letter_spacing.set(1.2f);
    t.color.set(Brush(colour));
    t.vertical_alignment.set(paint::VAlign::center);
}

// Panel, shadow and clip all use radius 14, and the clip's border width repeats the panel's.
// Change them together, or the clipped content no longer follows the panel's rounded outline.
void panel_look(ShadowRect& shadow, BorderRect& panel, ClipItem& clip, FilledRect& highlight) {
    shadow.border_radius.set(14);
    shadow.offset_y.set(8);
    shadow.color.set(palette::panel_shadow);
    shadow.blur.set(22);
    panel.background.set(
        Brush::linear(180, {{0.0f, palette::panel_gradient_top}, {1.0f, palette::panel_bg}}));
    panel.border_color.set(Brush(palette::border));
    panel.border_width.set(1);
    panel.border_radius.set(14);
    clip.border_radius.set(14);
    clip.border_width.set(1);
    highlight.background.set(Brush(palette::panel_highlight));
}

// The radius is the one difference between the buttons: 8 for the navigator, 6 for undo and redo.
void button_look(BorderRect& button, float radius) {
    button.background.set(Brush(palette::panel_bg));
    button.border_color.set(Brush(palette::border_subtle));
    button.border_width.set(1);
    button.border_radius.set(radius);
}

} // namespace

// The order of the tests matters: the two items that fill the window are answered before the
// layout's table, and the parts are asked last.
RectF MainWindowItems::item_geometry(std::uint32_t local) {
    // The window item and the preset menu follow the window; the design does not.
    if (local == node_of<&MainWindowItems::window> || local == node_of<&MainWindowItems::preset_menu>)
        return {0, 0, window.width.get(), window.height.get()};
    // An empty result means that the table has no rule for this node, not that the item has no
    // size.
    if (std::optional<RectF> r = layout.rect(local)) return *r;
    return InlinePart<MainWindowItems>::item_geometry(local);
}

void MainWindowItems::init() {
    window.background.set(Brush(palette::window_background));

    // Radius 24 here matches the frame's. The shadow colour is black at alpha 0xAA, 170 of 255, or
    // about two thirds.
    frame_shadow.border_radius.set(24);
    frame_shadow.color.set(Color::argb(0xAA000000));
    frame_shadow.blur.set(24);
    frame.background.set(
        Brush::linear(145, {{0.0f, palette::frame_gradient_top}, {1.0f, palette::window_background}}));
    frame.border_color.set(Brush(palette::border));
    frame.border_width.set(1);
    frame.border_radius.set(24);

    header_line.background.set(Brush(palette::header_line));
    separator_left_line.background.set(Brush(palette::border_subtle));
    separator_right_line.background.set(Brush(palette::border_subtle));
    title.text.set(SharedText("Larkspur Neo"));
    title.font_family.set(SharedText(palette::font_ui));
    title.font_size.set(20);
    title.font_weight.set(600);
    title.letter_spacing.set(0.6f);
    title.color.set(Brush(palette::text_primary));
    subtitle.text.set(SharedText("SIDECHAIN DELAY"));
    subtitle.font_family.set(SharedText(palette::font_ui));
    subtitle.font_size.set(10);
    subtitle.font_weight.set(700);
    subtitle.letter_spacing.set(1.6f);
    subtitle.color.set(Brush(palette::text_label));
    button_look(navigator, 8);
    previous_divider.background.set(Brush(palette::border_subtle));
    next_divider.background.set(Brush(palette::border_subtle));
    name_text.font_family.set(SharedText(palette::font_ui));
    name_text.font_size.set(11);
    name_text.color.set(Brush(palette::text_primary));
    name_text.horizontal_alignment.set(paint::HAlign::center);
    name_text.vertical_alignment.set(paint::VAlign::center);
    // A name wider than the bar keeps its start: centred and clipped, both of
    // its ends were cut off ("TRAVAGANTE | Panic Mot").
    name_text.overflow.set(paint::TextOverflow::elide);
    for (PointerArea* p : {&previous_pointer, &name_pointer, &next_pointer, &undo_pointer, &redo_pointer})
        p->mouse_cursor.set(CursorShape::pointing_hand);
    previous_icon.show("chevron-left", palette::text_label);
    next_icon.show("chevron-right", palette::text_label);
    undo_icon.show("undo", palette::text_label);
    redo_icon.show("redo", palette::text_label);
    button_look(undo_button, 6);
    button_look(redo_button, 6);
    bypass_toggle.label.text.set(SharedText("BYPASS"));

    panel_look(delay_shadow, delay_panel, delay_clip, delay_highlight);
    panel_look(sidechain_shadow, sidechain_panel, sidechain_clip, sidechain_highlight);
    panel_look(motion_shadow, motion_panel, motion_clip, motion_highlight);
    panel_look(envelopes_shadow, envelopes_panel, envelopes_clip, envelopes_highlight);

    caption(mode_caption, "MODE");
    bpm_text.font_family.set(SharedText(palette::font_mono));
    bpm_text.font_size.set(10);
    bpm_text.color.set(Brush(palette::text_label));
    bpm_text.horizontal_alignment.set(paint::HAlign::right);
    bpm_text.vertical_alignment.set(paint::VAlign::center);
    caption(source_caption, "SOURCE");
    // The hint is longer than its row is wide, so it is set to wrap at words within the 32-high
    // cell.
    sidechain_hint.text.set(
        SharedText("AUTO usa el sidechain externo si el host lo conecta; si no, INTERNAL."));
    sidechain_hint.font_family.set(SharedText(palette::font_ui));
    sidechain_hint.font_size.set(10);
    sidechain_hint.color.set(Brush(palette::text_label));
    sidechain_hint.wrap.set(paint::TextWrap::word_wrap);
    caption(steps_caption, "STEPS");
    // All four channels are zero, so the box is transparent and just groups the steps.
    gate_steps_box.background.set(Brush(Color::argb(0)));
    caption(gate_div_caption, "GATE DIV");
    caption(wave_caption, "WAVE");
    // Each envelope's caption in its curve's colour.
    caption(vol_env_caption, "VOL ENV", palette::accent_cyan);
    caption(filter_env_caption, "FILTER ENV", palette::accent_violet);
    vol_env_divider.background.set(Brush(palette::border_subtle));
    filter_env_divider.background.set(Brush(palette::border_subtle));

    // The bindings made here keep a reference to this object, so it must stay at the same address
    // from now on.
    layout.bind(*this);

    // The window's own dynamic nodes that only depend on the tree.
    preset_name_editor.condition.set(true);
    // The section titles are conditional nodes like those that follow parameters, but their
    // condition stays true once set here.
    delay_title.condition.set(true);
    sidechain_title.condition.set(true);
    motion_title.condition.set(true);
    envelopes_title.condition.set(true);
    // The number of gate steps: the repeater makes one cell per model row, 16 in all.
    gate_steps.model.set(IntModel::make(16));
}

} // namespace larkspur::ui
