/*
 * Answers which items lie under a window point by searching a flat array of nodes that one walk of
 * the tree fills. A query first rebuilds the array if it is marked dirty or another root is
 * passed, then searches from the front-most top-level item and skips branches whose bounds miss
 * the point. Nodes refer to each other by array position and hold their components weakly, so a
 * query upgrades the component before it hands out a hit.
 */
#include "ui/toolkit/tree/hit_index.h"

#include <utility>

#include "ui/toolkit/tree/item_walk.h"

namespace larkspur::ui {

using paint::Affine;
using paint::PointF;
using paint::RectF;

// Fills the index in drawing order, each item linked as the last child of its
// parent; a branch's bounds are known once its children are done.
class HitIndex::Builder final : public ItemVisitor {
public:
    Builder(HitIndex& index, const Affine& parent_to_window, bool clipped, const RectF& clip,
            std::int32_t parent)
        : index_(index), parent_to_window_(parent_to_window), clip_(clip), parent_(parent),
          clipped_(clipped) {}

    // These grow over all siblings visited by one Builder; the parent's visit reads them after its
    // children are done.
    RectF bounds;
    RectF accepting_bounds;

    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        std::vector<Node>& nodes = index_.nodes_;
        const RectF g = c.ops().item_geometry(*c.get(), index);
        const Affine to_window = parent_to_window_ * Affine::translation(g.x, g.y);
        const auto me = std::int32_t(nodes.size());
        {
            Node n;
            n.component = c.downgrade();
            n.index = index;
            n.invertible = to_window.invert(n.from_window);
            n.accepts = index_.accepts_(item);
            n.clipped = clipped_;
            n.clip = clip_;
            n.width = g.width;
            n.height = g.height;
            // This reference may point into nodes, so it must be read and updated before
            // push_back, which can reallocate the vector.
            std::int32_t& last = parent_ >= 0 ? nodes[std::size_t(parent_)].last_child : index_.last_top_;
            n.previous_sibling = last;
            last = me;
            nodes.push_back(std::move(n));
        }

        // Where a point can hit the item itself: its rectangle's bounding box
        // (a little wider, for the rounding of the map back) inside its clip.
        RectF own = to_window.map_bounds({0, 0, g.width, g.height}).inflated(0.5f);
        if (clipped_) own = own.intersected(clip_);

        // The children's transform applies below this item only; its own rectangle was mapped
        // without it.
        Affine child_to_window = to_window * children_transform(item);
        bool child_clipped = clipped_;
        RectF child_clip = clip_;
        if (clips_children(item)) {
            RectF mine = to_window.map_bounds({0, 0, g.width, g.height});
            // Nested clips narrow each other, so a child is hit only inside every clip above it.
            child_clip = clipped_ ? clip_.intersected(mine) : mine;
            child_clipped = true;
        }
        Builder children(index_, child_to_window, child_clipped, child_clip, me);
        visit_children(c, std::int32_t(index), TraversalOrder::back_to_front, children);

        // Looked up again by position because visiting the children may have moved the array.
        Node& n = nodes[std::size_t(me)];
        n.bounds = own.united(children.bounds);
        // A non-accepting item adds only its descendants' area, so a search for accepting items
        // skips points over its bare parts.
        n.accepting_bounds = (n.accepts ? own : RectF{}).united(children.accepting_bounds);
        bounds = bounds.united(n.bounds);
        accepting_bounds = accepting_bounds.united(n.accepting_bounds);
        return VisitResult::went_through();
    }

private:
    HitIndex& index_;
    Affine parent_to_window_;
    RectF clip_;
    std::int32_t parent_;
    bool clipped_;
};

HitIndex::HitIndex(std::function<bool(ItemRef)> accepts)
    : accepts_(std::move(accepts)), recorder_(*this, &edges_) {}

HitIndex::~HitIndex() = default;

void HitIndex::build(const ComponentRef& root) {
    nodes_.clear();
    last_top_ = -1;
    // Remembered even when root is absent: the index is then empty.
    root_ = root.box();
    recorder_.clear_dependencies();
    // A change made by a binding that the walk evaluates marks it again.
    dirty_ = false;
    if (!root) return;
    // Property reads during the walk, including those in accepts_, register with recorder_, whose
    // mark_dirty requests the next rebuild.
    Dependent::Scope scope(&recorder_);
    Builder top(*this, {}, false, {}, -1);
    visit_children(root, -1, TraversalOrder::back_to_front, top);
}

// The exact test after the coarse bounds: the clip is checked in window coordinates, the rectangle
// in the item's own. For an untransformed item at window x 30, a point at x 50 gives local x 20.
bool HitIndex::hits(const Node& n, PointF p, PointF& local) const {
    if (n.clipped && !n.clip.contains(p)) return false;
    if (!n.invertible) return false;
    local = n.from_window.map(p);
    return RectF{0, 0, n.width, n.height}.contains(local);
}

template <class Visit> bool HitIndex::walk(std::int32_t first, PointF p, bool accepting, Visit& visit) {
    for (std::int32_t i = first; i >= 0; i = nodes_[std::size_t(i)].previous_sibling) {
        const Node& n = nodes_[std::size_t(i)];
        ++comparisons_;
        // Skips the whole branch, since bounds also cover descendants lying outside their parent's
        // rectangle.
        if (!(accepting ? n.accepting_bounds : n.bounds).contains(p)) continue;
        ++visits_;
        // Children are drawn over their parent, so they get the point first.
        if (walk(n.last_child, p, accepting, visit)) return true;
        PointF local;
        if ((!accepting || n.accepts) && hits(n, p, local) && visit(n, local)) return true;
    }
    return false;
}

std::vector<HitIndex::Hit> HitIndex::items_at(const ComponentRef& root, PointF p) {
    if (dirty_ || root.box() != root_) build(root);
    visits_ = comparisons_ = 0;
    std::vector<Hit> out;
    auto collect = [&](const Node& n, PointF local) {
        if (ComponentRef c = n.component.upgrade())
            out.push_back({c, n.index, c.ops().get_item_ref(*c.get(), n.index), local});
        else
            dirty_ = true; // gone without leaving the window's tree
        // Returning false keeps the walk going, so every hit is collected.
        return false;
    };
    walk(last_top_, p, false, collect);
    return out;
}

std::optional<HitIndex::Hit> HitIndex::first_accepting(const ComponentRef& root, PointF p) {
    if (dirty_ || root.box() != root_) build(root);
    visits_ = comparisons_ = 0;
    std::optional<Hit> found;
    auto take = [&](const Node& n, PointF local) {
        ComponentRef c = n.component.upgrade();
        if (!c) {
            // The vanished item is passed over and the search continues behind it; the rebuild
            // waits for the next query.
            dirty_ = true;
            return false;
        }
        found = Hit{c, n.index, c.ops().get_item_ref(*c.get(), n.index), local};
        return true;
    };
    walk(last_top_, p, true, take);
    return found;
}

} // namespace larkspur::ui
