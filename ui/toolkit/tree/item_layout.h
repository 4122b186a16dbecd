// Layout information of items that measure themselves (text items).
#pragma once

#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/layout/text_measurer.h"

namespace larkspur::ui {

// A text item's measurement for one orientation: minimum and preferred from
// the text (rounded up to whole pixels; wrapped at the item's own width when
// it wraps and has one), maximum unbounded, stretch 0.
LayoutInfo text_item_layout_info(const TextItem& text, Orientation orientation, TextMeasurer& measurer);

} // namespace larkspur::ui
