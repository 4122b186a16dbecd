/*
 * Measures a text item afresh on each call and reports one axis of the result as its layout size.
 */
#include "ui/toolkit/tree/item_layout.h"

#include <cmath>

namespace larkspur::ui {

LayoutInfo text_item_layout_info(const TextItem& text, Orientation orientation, TextMeasurer& measurer) {
    float limit = text.width.get();
    paint::SizeF s = measurer.measure(text.text.get().view(), text.style(), text.wrap.get(),
                                      limit > 0 ? limit : paint::unbounded);
    // Rounding up keeps fractional text from being cut short: 41.2 becomes 42.
    float v = std::ceil(orientation == Orientation::horizontal ? s.width : s.height);
    LayoutInfo info;
    info.min = v;
    info.preferred = v;
    info.max = largest_float;
    info.stretch = 0;
    return info;
}

} // namespace larkspur::ui
