// The render walk: draws an item tree back to front through a Painter (clips,
// opacity layers, transforms, dynamic-node instances at their place), and
// keeps per item what it read and where it drew, so that a frame redraws only
// what changed.
//
// Damage tracking: every item has a tracker that records the properties read
// while its geometry, bounds and drawing are evaluated. When one of them
// changes, the tracker is marked and the renderer's change callback runs (the
// window then asks for a frame). collect_damage() walks the tree, re-reads the
// marked items and answers the union of their old and new bounds, together
// with the bounds of items that appeared or went away. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/core/edge_pool.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui {

class ItemRenderer {
public:
    explicit ItemRenderer(std::function<void()> on_change = {});
    ~ItemRenderer();
    ItemRenderer(const ItemRenderer&) = delete;
    ItemRenderer& operator=(const ItemRenderer&) = delete;

    // What changed since the last frame, in the tree's coordinates (window
    // coordinates; device pixels when the painter adds no transform); empty
    // when nothing did.
    paint::RectF collect_damage(const ComponentRef& root);
    // Draws the items whose bounds meet `damage` (tree coordinates), clipped
    // to it, under the painter's current transform. Call after
    // collect_damage() of the same tree.
    void render(paint::Painter& painter, const ComponentRef& root, const paint::RectF& damage);
    // collect_damage() and render() of everything (an offscreen picture).
    void render_all(paint::Painter& painter, const ComponentRef& root);

    // A tracked property changed since the last collect_damage().
    bool change_pending() const { return change_pending_; }
    // Forgets every tracker: the next frame treats every item as new.
    void reset();

    std::size_t tracked_items() const { return trackers_.size(); }
    std::size_t items_drawn_last_frame() const { return items_drawn_; }

    // The drawn bounds of an item in the coordinates of its own rectangle
    // (shadows and paths reach beyond it). Reads the item's properties.
    static paint::RectF item_bounds(ItemRef item, const paint::RectF& geometry);

private:
    class Tracker;
    class DamageWalk;
    class PaintWalk;
    struct Key {
        const void* box;
        std::uint32_t index;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<const void*>()(k.box) * 31 + k.index; }
    };

    void changed();
    Tracker* new_tracker(ComponentWeak component);
    void drop(Tracker* t);
    void drop_all();

    std::function<void()> on_change_;
    // A frame that meets a window's items for the first time makes a tracker
    // per item and an edge per read (tens of thousands): both come from
    // storage kept here and reused after reset(), not from the heap one by one.
    EdgePool edges_;
    std::pmr::unsynchronized_pool_resource memory_; // the trackers and the map's nodes
    std::pmr::unordered_map<Key, Tracker*, KeyHash> trackers_{&memory_};
    Tracker* structure_ = nullptr;
    std::uint32_t generation_ = 0;
    bool change_pending_ = true;
    std::size_t items_drawn_ = 0;
};

// Draws a whole tree once, with no damage tracking kept.
void render_item_tree(paint::Painter& painter, const ComponentRef& root);

// Parsed SVG path data of a path item, cached per text (shared by all walks of the thread).
const paint::PathData& cached_svg_path(std::string_view commands);

} // namespace larkspur::ui
