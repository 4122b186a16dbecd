// Where one item stands in its window, found by walking up from the item to
// the window's root: only the item and its ancestors are read (their
// geometry and the transforms above it), so a binding that asks is
// re-evaluated when one of those moves, not when anything else in the tree
// does (a popup anchored to a header field).
#pragma once

#include <cstdint>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

// Item coordinates of node `index` of `component` -> window coordinates. The
// walk crosses from an instance's root to the item under the dynamic node
// that holds it.
paint::Affine item_to_window(const ComponentRef& component, std::uint32_t index);

// The item's top-left corner and its rectangle's bounding box in window coordinates.
paint::PointF item_window_position(const ComponentRef& component, std::uint32_t index);
paint::RectF item_window_rect(const ComponentRef& component, std::uint32_t index);

} // namespace larkspur::ui
