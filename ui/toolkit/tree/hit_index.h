// HitIndex: a window's items as hit-testing needs them (each item's map from
// window coordinates, its rectangle and clip, whether it takes the pointer),
// kept between events together with the bounds of every branch, so that
// finding what lies under the pointer enters only the branches whose bounds
// hold the point: a move over a window of thousands of items looks at a few
// dozen. One walk of the tree builds it and records every property it read;
// when one of them changes (a geometry, a transform, a clip, an item enabled,
// the instances of a dynamic node) the next query builds it again, as it does
// when a sub-tree joins or leaves the window. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/toolkit/core/edge_pool.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/tree/component.h"

namespace larkspur::ui {

class HitIndex {
public:
    struct Hit {
        ComponentRef component;
        std::uint32_t index = 0;
        ItemRef item;
        paint::PointF local;
    };
    // `accepts` tells the items that take the pointer; what it reads counts
    // as read by the index.
    explicit HitIndex(std::function<bool(ItemRef)> accepts);
    ~HitIndex();
    HitIndex(const HitIndex&) = delete;
    HitIndex& operator=(const HitIndex&) = delete;

    // Every item of `root`'s tree whose rectangle holds `p` (through the
    // transforms above it, inside every clip above it), front to back:
    // children before their parent, later siblings first.
    std::vector<Hit> items_at(const ComponentRef& root, paint::PointF p);
    // The front-most of them that accepts the pointer.
    std::optional<Hit> first_accepting(const ComponentRef& root, paint::PointF p);

    // Builds again at the next query.
    void invalidate() { dirty_ = true; }
    // Of the last query: the branches it entered (those whose bounds hold the
    // point) and the bounds it compared to get there; the items indexed.
    std::size_t last_visits() const { return visits_; }
    std::size_t last_comparisons() const { return comparisons_; }
    std::size_t size() const { return nodes_.size(); }

private:
    struct Node {
        ComponentWeak component;
        std::uint32_t index = 0;
        paint::Affine from_window; // window -> item coordinates
        bool invertible = false;
        bool accepts = false;
        bool clipped = false;
        float width = 0, height = 0;
        paint::RectF clip;             // window coordinates, when clipped
        paint::RectF bounds;           // the item and all under it that a point can hit
        paint::RectF accepting_bounds; // the same, of the items that accept the pointer
        std::int32_t last_child = -1;
        std::int32_t previous_sibling = -1;
    };
    class Recorder final : public Dependent {
    public:
        Recorder(HitIndex& owner, EdgePool* pool) : Dependent(pool), owner_(owner) {}
        void mark_dirty() override { owner_.dirty_ = true; }

    private:
        HitIndex& owner_;
    };
    class Builder;

    void build(const ComponentRef& root);
    bool hits(const Node& n, paint::PointF p, paint::PointF& local) const;
    // Front to back from `first` along previous siblings; answers whether `visit` stopped it.
    template <class Visit> bool walk(std::int32_t first, paint::PointF p, bool accepting, Visit& visit);

    std::function<bool(ItemRef)> accepts_;
    EdgePool edges_;
    Recorder recorder_;
    std::vector<Node> nodes_;
    std::int32_t last_top_ = -1;
    ComponentBox* root_ = nullptr;
    bool dirty_ = true;
    std::size_t visits_ = 0;
    std::size_t comparisons_ = 0;
};

} // namespace larkspur::ui
