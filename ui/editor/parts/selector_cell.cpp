/*
 * Splits a segmented selector's frame into option cells and lights the chosen one. Cells keep no
 * size or selection of their own: they read the selector's frame, option count and selected index
 * whenever asked. chosen() drives both the text colour and the glow. A click goes the other way,
 * as a call to the selector's changed callback with the row; the cell does not write selected
 * itself.
 */
#include "ui/editor/parts/selector_cell.h"

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/segmented_selector.h"
#include "ui/editor/widgets/selector_values.h"

namespace larkspur::ui {

RectF SegmentedSelectorCellGlow::item_geometry(std::uint32_t index) {
    SegmentedSelectorCell& cell = owner();
    // The same box as the cell's text, so the glow sits exactly behind the label's area.
    const RectF box = selector_text_box(cell.cell_width(), cell.cell_height());
    if (index == 0) return box;
    // Shadow and pad are children of the layer, so they start at its origin and fill it.
    if (index <= 2) return {0, 0, box.width, box.height};
    return {};
}

void SegmentedSelectorCellGlow::init() {
    // One opacity on the layer fades shadow and pad together, which is why both can use the full
    // accent colour.
    layer.opacity.set(0.16f);
    shadow.color.set(palette::accent_cyan);
    shadow.blur.set(3);
    shadow.border_radius.set(5);
    pad.background.set(Brush(palette::accent_cyan));
    pad.border_color.set(Brush(palette::accent_cyan));
    pad.border_width.set(1);
    pad.border_radius.set(5);
    // The list can hold pointers to one property type only, so the colour and brush properties are
    // frozen separately below.
    for (auto* p :
         {&shadow.blur, &shadow.border_radius, &pad.border_width, &pad.border_radius, &layer.opacity})
        p->set_constant();
    shadow.color.set_constant();
    pad.background.set_constant();
    pad.border_color.set_constant();
}

bool SegmentedSelectorCell::chosen() {
    return selector_cell_chosen(double(owner().selected.get()), row.get());
}

float SegmentedSelectorCell::cell_width() {
    SegmentedSelector& s = owner();
    return selector_cell_width(s.frame().width, int(s.option_count()));
}

float SegmentedSelectorCell::cell_height() {
    return owner().frame().height;
}

RectF SegmentedSelectorCell::item_geometry(std::uint32_t index) {
    const float w = cell_width(), h = cell_height();
    // Index 1 is the glow's dynamic node, which takes a place in the tree but has no box here.
    // Index 0 is placed within the selector; 2 and 3 are relative to the cell.
    switch (index) {
    case 0: return {selector_cell_x(row.get(), owner().frame().width, int(owner().option_count())), 0, w, h};
    case 2: return selector_text_box(w, h);
    case 3: return {0, 0, w, h};
    default: return {};
    }
}

void SegmentedSelectorCell::init() {
    cell.background.set(Brush(Color::argb(0)));
    cell.background.set_constant();
    text.text.set_binding([this] { return data.get(); });
    text.font_family.set(SharedText(palette::font_ui));
    text.font_weight.set(700);
    text.letter_spacing.set(0.8f);
    text.horizontal_alignment.set(paint::HAlign::center);
    text.vertical_alignment.set(paint::VAlign::center);
    text.font_family.set_constant();
    text.font_weight.set_constant();
    text.letter_spacing.set_constant();
    text.horizontal_alignment.set_constant();
    text.vertical_alignment.set_constant();
    // Size and colour depend on the selector, so they stay bindings and are not frozen.
    text.font_size.set_binding([this] { return owner().font_size.get(); });
    text.color.set_binding([this] { return Brush(selector_text_colour(chosen())); });
    touch.mouse_cursor.set(CursorShape::pointing_hand);
    touch.mouse_cursor.set_constant();
    touch.enabled.set_constant();
    // Nothing is compared first: the lit cell reports its index again.
    touch.clicked.set_handler([this] { owner().changed.call(row.get()); });
    glow.condition.set_binding([this] { return chosen(); });
}

} // namespace larkspur::ui
