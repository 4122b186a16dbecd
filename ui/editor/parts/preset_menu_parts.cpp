/*
 * Places, styles and wires the parts of the drop-down. The menu's properties are the shared state:
 * rows, popup and scrollbar read names, position, width and the marked name from it, and a row
 * click writes the new mark back before calling the menu's callbacks. Boxes are worked out afresh
 * on request from item_geometry, by tree index. Each init sets the fixed values and then freezes
 * them with set_constant, while values that follow the menu stay bindings.
 */
#include "ui/editor/parts/preset_menu_parts.h"

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/preset_menu.h"

namespace larkspur::ui {

namespace {
constexpr Color marked_fill = Color::rgb(0x1A1D33);
}

// ---- a row ------------------------------------------------------------------------

PresetMenu& PresetMenuItem::menu() {
    // Two steps up: the row's owner is the popup, and the popup's owner is the menu.
    return owner().owner();
}

RectF PresetMenuItem::item_geometry(std::uint32_t index) {
    const float w = menu().popup_width.get();
    // The indexes follow the tree: background, text, touch. With a popup_width of 200 the row runs
    // from 4 to 194, and the text from 8 to 182 inside it, so 8 px stay free on both sides; the
    // pointer area covers the whole row.
    switch (index) {
    case 0: return {4, preset_menu_row_y(row.get()), w - 10, preset_row_height};
    case 1: return {8, 0, w - 26, preset_row_height};
    case 2: return {0, 0, w - 10, preset_row_height};
    default: return {};
    }
}

LayoutInfo PresetMenuItem::layout_info(Orientation orientation) {
    LayoutInfo info;
    // Horizontally LayoutInfo keeps its defaults, as the row's width comes from item_geometry.
    if (orientation == Orientation::vertical) info.min = info.max = info.preferred = preset_row_height;
    return info;
}

void PresetMenuItem::init() {
    // The mark is matched by name and not by row number, so moving a preset within the list keeps
    // its highlight. Unmarked rows get a fill of zero alpha.
    background.background.set_binding(
        [this] { return Brush(data.get() == menu().marked_name.get() ? marked_fill : Color::argb(0)); });
    background.border_radius.set(4);
    background.border_radius.set_constant();
    background.border_width.set_constant();
    text.text.set_binding([this] { return data.get(); });
    text.font_family.set(SharedText(palette::font_ui));
    text.font_size.set(11);
    text.color.set(Brush(palette::text_primary));
    text.vertical_alignment.set(paint::VAlign::center);
    text.overflow.set(paint::TextOverflow::elide);
    text.font_family.set_constant();
    text.font_size.set_constant();
    text.font_weight.set_constant();
    text.color.set_constant();
    text.horizontal_alignment.set_constant();
    text.vertical_alignment.set_constant();
    text.overflow.set_constant();
    touch.mouse_cursor.set(CursorShape::pointing_hand);
    touch.mouse_cursor.set_constant();
    // Mark, report, then ask to close: in that order.
    touch.clicked.set_handler([this] {
        PresetMenu& m = menu();
        // Taken into a local so that the mark and the report carry the same text, whatever a
        // handler does to the row's data in between.
        const SharedText name = data.get();
        m.marked_name.set(name);
        m.chosen.call(name);
        m.close_requested.call();
    });
}

// ---- the scrollbar ------------------------------------------------------------------

RectF PresetMenuPopupOverlay::item_geometry(std::uint32_t index) {
    PresetMenuPopup& popup = owner();
    PresetMenu& m = popup.owner();
    const float list = m.list_height();
    // The panel is list + 2 high, so the track keeps 4 px free above and below: for a list of 120
    // it runs from 4 to 118 in a panel of 122.
    if (index == 0) return {m.popup_width.get() - 6, 4, 3, list - 6};
    if (index == 1) {
        const PresetMenuThumb t = preset_menu_thumb(list, m.visible_fraction(), popup.scroll_fraction());
        // The thumb is a child of the track, so its offset counts from the track's top.
        return {0, t.offset, 3, t.length};
    }
    return {};
}

void PresetMenuPopupOverlay::init() {
    track.background.set(Brush(Color::rgb(0x1A1F38)));
    track.border_radius.set(2);
    thumb.background.set(Brush(palette::text_hint));
    thumb.border_radius.set(2);
    for (BorderRect* r : {&track, &thumb}) {
        r->background.set_constant();
        r->border_radius.set_constant();
        r->border_width.set_constant();
    }
}

// ---- the popup ----------------------------------------------------------------------

float PresetMenuPopup::scroll_fraction() {
    PresetMenu& m = owner();
    // Computed from the viewport's current position and never stored, so the thumb follows the
    // scrolling without any update call.
    return preset_menu_scroll_fraction(list.viewport_y.get(), m.content_height(), m.list_height());
}

RectF PresetMenuPopup::item_geometry(std::uint32_t index) {
    PresetMenu& m = owner();
    const float list_h = m.list_height(), w = m.popup_width.get();
    // The extra 2 px hold the panel's 1 px border at top and bottom. The list below starts at 1, 1
    // and is 2 px narrower for the same reason; change the border width and these offsets
    // together.
    const RectF panel_box{m.popup_x.get(), m.popup_y.get(), w, list_h + 2};
    using P = PresetMenuPopup;
    // The frame's width is divided by the drawing scale to get the popup's own units: a frame of
    // 800 at scale 2 gives 400.
    if (index == 0 || index == node_of<&P::backdrop_touch>)
        return {0, 0, m.frame().width / m.drawing_scale(),
                preset_menu_backdrop_height(m.backdrop_min_height.get(), m.popup_y.get(), list_h)};
    if (index == node_of<&P::shadow> || index == node_of<&P::panel>) return panel_box;
    if (index == node_of<&P::list>) return {1, 1, w - 2, list_h};
    // These take the full content height, not the visible list height; the difference is what can
    // be scrolled.
    if (index == node_of<&P::viewport> || index == node_of<&P::rows_container>)
        return {0, 0, w - 2, m.content_height()};
    return {};
}

void PresetMenuPopup::init() {
    PresetMenu& m = owner();
    backdrop.background.set(Brush(Color::argb(0)));
    backdrop.background.set_constant();
    backdrop_touch.mouse_cursor.set(CursorShape::pointing_hand);
    backdrop_touch.mouse_cursor.set_constant();
    // A click outside the panel only asks to close: the mark stays and chosen is not called.
    backdrop_touch.clicked.set_handler([this] { owner().close_requested.call(); });
    shadow.color.set(Color::argb(0x88000000));
    shadow.blur.set(10);
    shadow.border_radius.set(6);
    shadow.color.set_constant();
    shadow.blur.set_constant();
    shadow.border_radius.set_constant();
    panel.background.set(Brush(Color::rgb(0x151426)));
    panel.border_color.set(Brush(palette::border));
    panel.border_width.set(1);
    panel.border_radius.set(6);
    panel.background.set_constant();
    panel.border_color.set_constant();
    panel.border_width.set_constant();
    panel.border_radius.set_constant();
    // The viewport size must agree with the viewport's box in item_geometry. The bindings hold the
    // menu by reference, so the menu has to outlive the popup.
    list.viewport_width.set_binding([&m] { return m.popup_width.get() - 2; });
    list.viewport_height.set_binding([&m] { return m.content_height(); });
    // Dragging and the scrollbar hang on the same test, so a list that fits has neither.
    list.drag_enabled.set_binding([&m] { return m.list_overflows(); });
    rows.model.set_binding([&m] { return m.names.get(); });
    scrollbar.condition.set_binding([&m] { return m.list_overflows(); });
}

} // namespace larkspur::ui
