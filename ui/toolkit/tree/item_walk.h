// Walking a whole window tree with each item's placement: the item's
// rectangle, the map from window coordinates to the item's own, and whether a
// clip above it hides a point. Hit-testing, event routing, window rectangles
// and the accessibility queries are built on it.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

struct PlacedItem {
    const ComponentRef* component;
    std::uint32_t index;
    ItemRef item;
    RectF geometry;          // relative to the parent item
    paint::Affine to_window; // item coordinates -> window coordinates
    // Window-coordinate clip that applies to this item (from clip items and
    // scroll areas above it); empty optional: none.
    bool clipped = false;
    RectF clip; // in window coordinates (bounding box)
};

enum class WalkAction : std::uint8_t { go_on, skip_children, stop };

// Visits every item of the tree under `root`, in drawing order
// (back_to_front) or hit order (front_to_back: children before their
// parent, later siblings first). Answers whether the walk was stopped.
bool walk_placed_items(const ComponentRef& root, TraversalOrder order,
                       const std::function<WalkAction(const PlacedItem&)>& visit);

// The transform an item applies to its children, in its own coordinates.
paint::Affine children_transform(ItemRef item);
// Whether the item clips its children (and the pointer events that reach them).
bool clips_children(ItemRef item);

} // namespace larkspur::ui
