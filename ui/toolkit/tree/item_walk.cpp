/*
 * Walks a component tree and hands the callback each item with its window transform and the clip
 * inherited from above. A visitor carries the parent's frame; for each item it derives the
 * children's frame and recurses with a new visitor on the stack, so siblings never see each
 * other's changes. A stop from the callback is passed up through every level and ends the walk.
 */
#include "ui/toolkit/tree/item_walk.h"

namespace larkspur::ui {

paint::Affine children_transform(ItemRef item) {
    if (auto* t = item.as<TransformItem>()) return t->matrix();
    if (auto* s = item.as<ScrollArea>())
        return paint::Affine::translation(s->viewport_x.get(), s->viewport_y.get());
    return {};
}

bool clips_children(ItemRef item) {
    if (auto* c = item.as<ClipItem>()) return c->clip.get();
    if (item.as<ScrollArea>()) return true;
    if (auto* p = item.as<PathItem>()) return p->clip.get();
    return false;
}

namespace {

struct Frame {
    paint::Affine parent_to_window; // parent item coordinates -> window
    bool clipped;
    RectF clip;
};

class PlacedVisitor final : public ItemVisitor {
public:
    PlacedVisitor(TraversalOrder order, const std::function<WalkAction(const PlacedItem&)>& fn, Frame frame)
        : order_(order), fn_(fn), frame_(frame) {}

    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        PlacedItem placed{&c, index,          item,       c.ops().item_geometry(*c.get(), index),
                          {}, frame_.clipped, frame_.clip};
        placed.to_window =
            frame_.parent_to_window * paint::Affine::translation(placed.geometry.x, placed.geometry.y);

        // With a scroll area at y 20 and viewport_y -30, a child at y 50 lands at window y 20 - 30
        // + 50 = 40.
        Frame child = {placed.to_window * children_transform(item), frame_.clipped, frame_.clip};
        if (clips_children(item)) {
            // Uses the item's own transform, not the children's, so scrolling leaves the clip in
            // place. Under rotation the bounding box is larger than the item.
            RectF own = placed.to_window.map_bounds({0, 0, placed.geometry.width, placed.geometry.height});
            // Without a clip above, child.clip is only a placeholder and must not be intersected.
            child.clip = child.clipped ? child.clip.intersected(own) : own;
            child.clipped = true;
        }
        if (order_ == TraversalOrder::back_to_front) {
            WalkAction a = fn_(placed);
            if (a == WalkAction::stop) return VisitResult::stopped_at(index);
            if (a == WalkAction::skip_children) return VisitResult::went_through();
            PlacedVisitor sub(order_, fn_, child);
            if (visit_children(c, std::int32_t(index), order_, sub).has_stopped())
                return VisitResult::stopped_at(index);
            return VisitResult::went_through();
        }
        // Front to back: what is drawn later is hit first, so children come
        // before their parent.
        PlacedVisitor sub(order_, fn_, child);
        if (visit_children(c, std::int32_t(index), order_, sub).has_stopped())
            return VisitResult::stopped_at(index);
        // The children are already done, so skip_children acts like go_on here.
        if (fn_(placed) == WalkAction::stop) return VisitResult::stopped_at(index);
        return VisitResult::went_through();
    }

private:
    TraversalOrder order_;
    const std::function<WalkAction(const PlacedItem&)>& fn_;
    Frame frame_;
};

} // namespace

bool walk_placed_items(const ComponentRef& root, TraversalOrder order,
                       const std::function<WalkAction(const PlacedItem&)>& visit) {
    if (!root) return false;
    PlacedVisitor v(order, visit, Frame{{}, false, {}});
    return visit_children(root, -1, order, v).has_stopped();
}

} // namespace larkspur::ui
