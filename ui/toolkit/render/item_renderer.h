// The render walk: draws an item tree back to front through a Painter (clips,
// opacity layers, transforms, dynamic-node instances at their place), and
// keeps per item what it read and where it drew, so that a frame redraws only
// what changed.
//
// Damage tracking: every item has a tracker that records the properties read
// while its geometry, bounds and drawing are evaluated. When one of them
// changes, the tracker queues itself and the renderer's change callback runs
// (the window then asks for a frame). collect_damage() re-reads only the
// queued items (and places again the items under one whose transform or clip
// moved) and answers their old and new bounds as a short list of rectangles;
// only a change of the tree's structure (instances made or dropped) walks
// the whole tree. What each item gives its children (transform, clip, origin)
// is kept with it, so that a frame draws from a flat list of the items in
// drawing order and computes no matrix whose inputs stayed the same.
//
// The kept layer: items whose drawing reads only frozen properties, in no
// group of another opacity, are drawn into a picture kept for the painter's
// size and transform; a frame starts from a copy of that picture's damaged
// part and draws only the other items over it. Where an item of the layer
// lies over one drawn before it outside the layer, that place is drawn
// directly, so that every pixel sees the same drawing in the same order as
// without the layer; a small item, one lying mostly over live drawings and
// an anti-aliased outline stay out of the layer instead. While the picture
// is drawn, a large item is left out where an opaque item of the layer after
// it covers it. An item of the layer that moves or changes anyway leaves it
// for good (its part of the picture is drawn again), except when the
// window's size changed, which draws the whole picture again. The layer is
// used where the first item covers the window with an opaque fill. UI
// thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/core/edge_pool.h"
#include "ui/toolkit/paint/damage_region.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/svg_path.h"
#include "ui/toolkit/tree/component.h"

namespace larkspur::ui {

using paint::DamageRegion;

class ItemRenderer {
public:
    // Whether the renderer keeps a layer of the unchanging items (a window's
    // renderer) or draws everything each time (a picture drawn once).
    enum class Layer : std::uint8_t { kept, none };

    explicit ItemRenderer(std::function<void()> on_change = {}, Layer layer = Layer::kept);
    ~ItemRenderer();
    ItemRenderer(const ItemRenderer&) = delete;
    ItemRenderer& operator=(const ItemRenderer&) = delete;

    // What changed since the last frame, in the tree's coordinates (window
    // coordinates; device pixels when the painter adds no transform), in
    // whole pixels; empty when nothing did.
    DamageRegion collect_damage(const ComponentRef& root);
    // Draws the items whose bounds meet `damage` (tree coordinates), clipped
    // to it, under the painter's current transform; the painter's clip must
    // be a rectangle. Call after collect_damage() of the same tree.
    void render(paint::Painter& painter, const ComponentRef& root, const DamageRegion& damage);
    // collect_damage() and render() of everything (an offscreen picture).
    void render_all(paint::Painter& painter, const ComponentRef& root);

    // A tracked property changed since the last collect_damage().
    bool change_pending() const { return change_pending_; }
    // Forgets every tracker and the layer: the next frame treats every item as new.
    void reset();

    std::size_t tracked_items() const { return trackers_.size(); }
    // Items the last frame visited over the layer (or over nothing).
    std::size_t items_drawn_last_frame() const { return items_drawn_; }
    // Items kept in the layer (after the last frame).
    std::size_t layer_items() const;

    // The drawn bounds of an item in the coordinates of its own rectangle
    // (shadows and paths reach beyond it; nothing for a box that draws
    // nothing). Reads the item's properties.
    static paint::RectF item_bounds(ItemRef item, const paint::RectF& geometry);

private:
    class Tracker;
    class Sweep;
    struct Frame;
    struct Structure;
    enum class Pass : std::uint8_t { everything, over_layer, layer };
    struct Key {
        const void* box;
        std::uint32_t index;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<const void*>()(k.box) * 31 + k.index; }
    };

    void changed();
    void queue(Tracker* t);
    Tracker* new_tracker(ComponentWeak component);
    void drop(Tracker* t);
    void drop_all();

    DamageRegion sweep(const ComponentRef& root);
    bool refresh_queued(DamageRegion& damage);
    void evaluate(Tracker& t, const ComponentRef& c, ItemRef item);
    void place(Tracker& t, const Frame& parent);
    const Frame& frame_of_parent(const Tracker& t) const;
    void subtrees_of(std::uint32_t begin, std::uint32_t end);
    void grow_ancestors(Tracker& t);
    void layer_item_changed(Tracker& t, const paint::RectF& old_bounds);
    void review_layer();
    bool update_layer(paint::Painter& painter);

    std::function<void()> on_change_;
    Layer layer_mode_;
    // A frame that meets a window's items for the first time makes a tracker
    // per item and an edge per read (tens of thousands): both come from
    // storage kept here and reused after reset(), not from the heap one by one.
    EdgePool edges_;
    std::pmr::unsynchronized_pool_resource memory_; // the trackers and the map's nodes
    std::pmr::unordered_map<Key, Tracker*, KeyHash> trackers_{&memory_};
    std::vector<Tracker*> order_;          // every tracker in drawing order (parents before children)
    std::vector<Tracker*> queued_;         // trackers whose reads changed since the last collect
    std::unique_ptr<Structure> structure_; // the dynamic nodes' changes: a sweep is due when they change
    const void* root_box_ = nullptr;
    std::uint32_t generation_ = 0;
    bool change_pending_ = true;
    std::size_t items_drawn_ = 0;

    // The kept layer: its picture, what it was drawn for and what of it is stale.
    paint::Image layer_image_;
    paint::Affine layer_transform_;
    paint::RectF first_fill_;   // what the first item fills, tree coordinates
    bool layer_usable_ = false; // the first item covers the window opaquely and is in the layer
    bool layer_stale_ = true;   // the whole picture must be drawn again
    bool review_due_ = true;    // which items are in the layer must be looked at again
    bool size_changed_ = false; // in this collect: the window's size changed
    DamageRegion layer_damage_; // tree coordinates
    // A coarse grid over the tree: where drawings outside the layer lie under
    // items of it (the conflicts), and the last item of the layer on each cell.
    struct Grid {
        static constexpr std::uint8_t under = 1;    // a drawing outside the layer
        static constexpr std::uint8_t conflict = 2; // ... under an item of it
        struct Span {
            int x0, y0, x1, y1; // cells, inclusive
        };
        paint::RectF area;
        float cell = 8;
        int cols = 0;
        int rows = 0;
        std::vector<std::uint8_t> cells;
        std::vector<std::uint32_t> last_member; // order index + 1 of the last item of the layer

        Span span(const paint::RectF& r) const {
            auto at = [this](float v, float from, int n) {
                return std::clamp(int(std::floor((v - from) / cell)), 0, n - 1);
            };
            return {at(r.x, area.x, cols), at(r.y, area.y, rows), at(r.right(), area.x, cols),
                    at(r.bottom(), area.y, rows)};
        }
        template <class F> void each(const paint::RectF& r, F&& f) {
            const Span s = span(r);
            for (int y = s.y0; y <= s.y1; ++y)
                for (int x = s.x0; x <= s.x1; ++x) f(std::size_t(y) * std::size_t(cols) + std::size_t(x));
        }
        bool conflict_at(int x, int y) const {
            return (cells[std::size_t(y) * std::size_t(cols) + std::size_t(x)] & conflict) != 0;
        }
    };
    // Where an opaque item of the layer covers what the layer drew before it.
    struct Occluder {
        paint::RectF rect; // tree coordinates
        std::uint32_t order;
    };
    void add_occluder(const Tracker& t);
    void note_moved(const Tracker& t);
    std::vector<paint::RectF> unoccluded(const Tracker& t, std::span<const paint::RectF> area,
                                         const paint::Affine& base) const;
    std::vector<paint::RectF> conflict_rects(std::span<const paint::RectF> area) const;
    std::size_t draw(paint::Painter& painter, std::span<const paint::RectF> area, Pass pass);

    Grid grid_;
    bool conflicts_ = false;
    std::vector<Occluder> occluders_;
};

// Draws a whole tree once, with no damage tracking kept.
void render_item_tree(paint::Painter& painter, const ComponentRef& root);

// Parsed SVG path data of a path item, cached per text (shared by all walks of the thread).
const paint::PathData& cached_svg_path(std::string_view commands);

} // namespace larkspur::ui
