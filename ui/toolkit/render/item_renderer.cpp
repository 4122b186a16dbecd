// Sections: helpers and the item drawings; trackers; bounds; reading and
// placing an item; the sweep (the whole tree); the queued items; the kept
// layer; the drawing passes.
#include "ui/toolkit/render/item_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/thread_owned.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/text/text_field_scroll.h"
#include "ui/toolkit/tree/item_properties.h"

namespace larkspur::ui {

using paint::Affine;
using paint::Painter;
using paint::RectF;

namespace {

constexpr RectF everywhere{-1e9f, -1e9f, 2e9f, 2e9f};

// What a drop shadow reaches beyond its rectangle: the mask's margin for the blur.
float shadow_reach(float blur) {
    return blur > 0 ? blur * 1.6f + 2 : 1;
}

RectF local_rect(const RectF& g) {
    return {0, 0, g.width, g.height};
}

bool same(const Affine& a, const Affine& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

double area_of(const RectF& r) {
    return r.empty() ? 0.0 : double(r.width) * double(r.height);
}

// Items this large are worth keeping in the layer even where that makes
// conflicts (a panel's shadow under the edge of what is before it), and
// worth cutting out of where an opaque item covers them.
constexpr double large_area = 64 * 64;

// Whether an item drawn in part, clipped to whole pixels, gives the same
// pixels there as drawn whole: a shadow's mask, glyphs, a plain rectangle. An
// anti-aliased outline cut by a clip comes out a little different near the
// cut (cairo rasterises the clipped outline), so such an item never lies over
// the places drawn directly.
bool cuts_cleanly(ItemRef item) {
    switch (item.kind) {
    case ItemKind::shadow_rect:
    case ItemKind::text_item:
    case ItemKind::window_item:
    case ItemKind::filled_rect: return true;
    case ItemKind::border_rect: return !(item.as<BorderRect>()->border_radius.get_untracked() > 0);
    default: return false;
    }
}

bool meets(std::span<const RectF> area, const RectF& r) {
    for (const RectF& a : area)
        if (a.intersects(r)) return true;
    return false;
}

bool covers(const RectF& outer, const RectF& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// Whether a clip to `inner` (rounded by `radius`, in the painter's
// coordinates `here`) can cut anything drawn in `area` by children within
// `children` (both in the tree's coordinates, which `base` maps to the
// device). Where all of it lies inside the shape, every pixel it touches is
// covered whole, so leaving the clip out changes no pixel; and a clip that is
// not whole pixels costs the painters dearly (cairo composites every fill
// inside it through a mask). A pixel of margin stands for anti-aliasing.
bool clip_cuts(const RectF& inner, float radius, const Affine& here, const Affine& base,
               std::span<const RectF> area, const RectF& children) {
    Affine from_base;
    if (here.b != 0 || here.c != 0 || base.b != 0 || base.c != 0 || !base.invert(from_base)) return true;
    RectF need;
    for (const RectF& a : area) need = need.united(a.intersected(children));
    if (need.empty()) return false;
    const Affine to_tree = from_base * here;
    const float margin = 1.0f / std::max(1e-6f, std::min(std::abs(base.a), std::abs(base.d)));
    need = need.inflated(margin);
    const RectF shape = to_tree.map_bounds(inner);
    const float rx = radius * std::abs(to_tree.a), ry = radius * std::abs(to_tree.d);
    const RectF across{shape.x, shape.y + ry, shape.width, shape.height - 2 * ry};
    const RectF down{shape.x + rx, shape.y, shape.width - 2 * rx, shape.height};
    return !covers(across, need) && !covers(down, need);
}

// Kinds whose properties act on their children (a change redraws all of them).
bool acts_on_children(ItemKind k) {
    return k == ItemKind::clip_item || k == ItemKind::opacity_item || k == ItemKind::transform_item ||
           k == ItemKind::scroll_area;
}

bool draws_itself(ItemKind k) {
    switch (k) {
    case ItemKind::window_item:
    case ItemKind::filled_rect:
    case ItemKind::border_rect:
    case ItemKind::shadow_rect:
    case ItemKind::text_item:
    case ItemKind::path_item:
    case ItemKind::text_field: return true;
    default: return false;
    }
}

// A fingerprint of an item's look: its rectangle, what it gives its
// children and every value its drawing reads. A binding that was told of a
// change may compute what it had: an item whose fingerprint stayed the same
// has nothing to redraw.
class Look {
public:
    std::uint64_t value() const { return h_; }
    void add(std::uint64_t v) {
        h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xFF51AFD7ED558CCDull;
    }
    void add(float v) { add(std::uint64_t(std::bit_cast<std::uint32_t>(v))); }
    void add(const paint::Color& c) {
        add(std::uint64_t(c.r) << 24 | std::uint64_t(c.g) << 16 | std::uint64_t(c.b) << 8 | c.a);
    }
    void add(const PointF& p) {
        add(p.x);
        add(p.y);
    }
    void add(const RectF& r) {
        add(r.x);
        add(r.y);
        add(r.width);
        add(r.height);
    }
    void add(const Affine& m) {
        for (float f : {m.a, m.b, m.c, m.d, m.e, m.f}) add(f);
    }
    void add(const Brush& b) {
        add(b.color());
        add(std::uint64_t(b.is_gradient()));
        if (!b.is_gradient()) return;
        const paint::LinearGradient& g = b.gradient();
        add(g.angle_degrees);
        add(std::uint64_t(g.stop_count));
        for (std::size_t i = 0; i < g.stop_count; ++i) {
            add(g.stops[i].position);
            add(g.stops[i].color);
        }
    }
    void add(const SharedText& t) { add(std::uint64_t(std::hash<std::string_view>()(t.view()))); }
    template <class T> void add(const T& v) requires(std::is_enum_v<T> || std::is_integral_v<T>) {
        add(std::uint64_t(v));
    }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// Reads what the drawing of the item reads, so that the caller's tracker
// records it before the item is first drawn, and adds the values to its
// look; answers whether all of them are frozen. A text field's drawing reads
// its state through text measuring: it is recorded while it is drawn.
bool read_drawing(ItemRef item, Look& look) {
    bool frozen = true;
    auto read = [&look, &frozen](const auto& p) {
        look.add(p.get());
        frozen = frozen && p.is_constant();
    };
    switch (item.kind) {
    case ItemKind::window_item: read(item.as<WindowItem>()->background); break;
    case ItemKind::filled_rect: for_each_property(*item.as<FilledRect>(), read); break;
    case ItemKind::border_rect: for_each_property(*item.as<BorderRect>(), read); break;
    case ItemKind::shadow_rect: for_each_property(*item.as<ShadowRect>(), read); break;
    case ItemKind::clip_item: for_each_property(*item.as<ClipItem>(), read); break;
    case ItemKind::opacity_item: for_each_property(*item.as<OpacityItem>(), read); break;
    case ItemKind::transform_item: for_each_property(*item.as<TransformItem>(), read); break;
    case ItemKind::text_item:
        // Its box is its size, read with its bounds: it may follow the layout like its place.
        for_each_property_except_size(*item.as<TextItem>(), read);
        break;
    case ItemKind::path_item: for_each_property(*item.as<PathItem>(), read); break;
    case ItemKind::scroll_area: {
        auto* s = item.as<ScrollArea>();
        read(s->viewport_x);
        read(s->viewport_y);
        break;
    }
    case ItemKind::text_field: return false;
    case ItemKind::empty_item:
    case ItemKind::pointer_area:
    case ItemKind::key_area: break;
    }
    return frozen;
}

void draw_text(Painter& p, const TextItem& t, const RectF& r) {
    const SharedText& text = t.text.get();
    if (text.empty()) return;
    float w = t.width.get() > 0 ? t.width.get() : r.width;
    float h = t.height.get() > 0 ? t.height.get() : r.height;
    p.draw_text({r.x, r.y, w, h}, text.view(), t.style(), t.options(), t.color.get(), t.stroke());
}

void draw_path(Painter& p, const PathItem& item, const RectF& r) {
    const paint::PathData& path = cached_svg_path(item.commands.get().view());
    if (path.empty()) return;
    paint::PathStyle style;
    const Brush& fill = item.fill.get();
    if (!fill.invisible()) style.fill = fill;
    style.stroke = item.stroke.get();
    style.stroke_width = item.stroke_width.get();
    style.fill_rule = item.fill_rule.get();
    style.cap = item.stroke_line_cap.get();
    style.join = item.stroke_line_join.get();
    style.miter_limit = item.stroke_miter_limit.get();
    style.anti_alias = item.anti_alias.get();
    bool clip = item.clip.get();
    if (clip) {
        p.save();
        p.clip_rect(r);
    }
    p.draw_view_box_path(path, item.view_box.get(), r, style);
    if (clip) p.restore();
}

void draw_text_field(Painter& p, const TextField& f, const RectF& r) {
    std::string_view text = f.text.get().view();
    paint::TextStyle style = f.style();
    paint::FontEngine& engine = p.fonts();
    paint::ResolvedFont font = engine.resolve(style);
    paint::FontMetrics m = engine.metrics(font);
    float width = engine.run_width(font, text, 0);
    float x = r.x;
    if (f.horizontal_alignment.get() == paint::HAlign::center)
        x += (r.width - width) / 2;
    else if (f.horizontal_alignment.get() == paint::HAlign::right)
        x += r.width - width;
    std::int32_t cursor = f.cursor_position.get(), anchor = f.anchor_position.get();
    // A text longer than the field follows its caret.
    const std::size_t caret_at = std::size_t(std::clamp<std::int32_t>(cursor, 0, std::int32_t(text.size())));
    x -= text_field_scroll(f, width, engine.run_width(font, text.substr(0, caret_at), 0), r.width);
    float y = r.y;
    if (f.vertical_alignment.get() == paint::VAlign::center)
        y += (r.height - m.line_height) / 2;
    else if (f.vertical_alignment.get() == paint::VAlign::bottom)
        y += r.height - m.line_height;
    auto offset_x = [&](std::int32_t pos) {
        std::size_t n = std::size_t(std::clamp<std::int32_t>(pos, 0, std::int32_t(text.size())));
        return x + engine.run_width(font, text.substr(0, n), 0);
    };
    p.save();
    p.clip_rect(r);
    bool focused = f.has_focus.get();
    bool selected = focused && cursor != anchor;
    float sel_a = 0, sel_b = 0;
    if (selected) {
        sel_a = offset_x(std::min(cursor, anchor));
        sel_b = offset_x(std::max(cursor, anchor));
        p.fill_rect({sel_a, y, sel_b - sel_a, m.line_height}, f.selection_background.get());
    }
    if (!text.empty()) p.draw_text_run(font, text, 0, {x, y + m.ascent}, f.color.get());
    if (selected && !text.empty()) {
        // The selected part again in the selection's own text colour.
        p.save();
        p.clip_rect({sel_a, y, sel_b - sel_a, m.line_height});
        p.draw_text_run(font, text, 0, {x, y + m.ascent}, f.selection_foreground.get());
        p.restore();
    }
    float caret = f.cursor_width.get();
    if (focused && f.enabled.get() && !f.read_only.get() && caret > 0) {
        float cx = std::round(offset_x(cursor));
        p.fill_rect({cx, y, caret, m.line_height}, f.color.get());
    }
    p.restore();
}

void draw_shadow(Painter& p, const ShadowRect& s, const RectF& r) {
    float spread = s.spread.get();
    paint::ShadowStyle style{s.color.get(), s.offset_x.get(), s.offset_y.get(), s.blur.get(),
                             std::max(0.0f, s.border_radius.get() + spread)};
    std::array<float, 4> corners = s.radii();
    const bool own_corners = corners[0] != corners[1] || corners[1] != corners[2] || corners[2] != corners[3];
    if (s.inset.get()) {
        // Inside the item's own rectangle; the spread shrinks the hole.
        style.inset = true;
        style.spread = spread;
        style.radius = std::max(0.0f, s.border_radius.get());
        if (own_corners) style.corner_radii = corners;
        p.draw_shadow(r, style);
        return;
    }
    if (own_corners) {
        for (float& c : corners) c = std::max(0.0f, c + spread);
        style.corner_radii = corners;
    } else {
        style.radius = std::max(0.0f, corners[0] + spread);
    }
    RectF sr = r.inflated(spread);
    if (!sr.empty()) p.draw_shadow(sr, style);
}

// The rectangles on whole device pixels that cover `area` under `base`
// (scaling and moving only), within the device.
std::vector<RectF> on_device_pixels(std::span<const RectF> area, const Affine& base, paint::SizeF size) {
    std::vector<RectF> out;
    const RectF device{0, 0, size.width, size.height};
    for (const RectF& r : area) {
        RectF d = base.map_bounds(r).snapped_out().intersected(device);
        if (!d.empty()) out.push_back(d);
    }
    return out;
}

std::vector<RectF> mapped(std::span<const RectF> area, const Affine& m) {
    std::vector<RectF> out;
    out.reserve(area.size());
    for (const RectF& r : area) out.push_back(m.map_bounds(r));
    return out;
}

} // namespace

const paint::PathData& cached_svg_path(std::string_view commands) {
    auto& cache = platform::thread_owned<std::unordered_map<std::string, paint::PathData>>();
    constexpr std::size_t limit = 1024;
    std::string key(commands);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= limit) cache.clear();
    paint::ParsedPath parsed = paint::parse_svg_path(commands);
    if (!parsed.error.empty()) {
        std::string shown = key.size() > 60 ? key.substr(0, 60) + "..." : key;
        debug_log("path \"" + shown + "\": " + parsed.error + "; drawing the part before it");
    }
    return cache.emplace(std::move(key), std::move(parsed.path)).first->second;
}

// ---- trackers ------------------------------------------------------------------

// What an item gives its children: the map of their coordinates to the
// tree's, the clip from above (tree coordinates) and, for drawing, their
// parent's origin in the painter's coordinates.
struct ItemRenderer::Frame {
    Affine ctm;
    RectF clip = everywhere;
    PointF origin;
    bool operator==(const Frame& o) const { return same(ctm, o.ctm) && clip == o.clip && origin == o.origin; }
};

// The tracker of one item: what it read, where it is and what it gives its children.
class ItemRenderer::Tracker final : public Dependent {
public:
    Tracker(ItemRenderer& owner, ComponentWeak c)
        : Dependent(&owner.edges_), component(std::move(c)), owner_(&owner) {}
    void mark_dirty() override {
        if (dirty) return;
        dirty = true;
        owner_->queue(this);
    }

    ComponentWeak component; // keeps the box's storage, so its address is not reused meanwhile
    ItemRef item;
    std::uint32_t index = 0;
    Tracker* parent = nullptr; // the parent item's; none for the root's own items
    // This item and its descendants are order_[order_index, end_index).
    std::uint32_t order_index = 0;
    std::uint32_t end_index = 0;
    std::uint32_t seen = 0;
    bool dirty = true;   // to be read again
    bool queued = false; // in the renderer's queue

    // Read from the item.
    RectF geometry;
    RectF local_bounds; // what it draws, in its own coordinates
    Affine matrix;      // a transform item's
    PointF viewport;    // a scroll area's offset
    float opacity = 1;
    bool clips = false;
    std::uint64_t look = 0;    // what it looks like (Look)
    bool draws_frozen = false; // its drawing reads only frozen properties
    bool record_draw = false;  // a text field records its drawing's reads while drawn

    // Placed: derived from the above and the parent's frame, without reading anything.
    Frame parent_frame;
    Frame child_frame;
    RectF draw_rect;       // the item's rectangle in the painter's coordinates
    RectF self_bounds;     // tree coordinates, within the clip from above
    RectF children_bounds; // the children's subtrees
    RectF subtree_bounds;
    RectF live_bounds; // the subtree's drawings that are not in the layer

    // The kept layer.
    bool member = false;
    bool left_layer = false;   // changed once: stays out
    bool in_group = false;     // under a group of another opacity
    bool rounded_clip = false; // under a clip with round corners
    float clip_radius = 0;     // a clip item's

private:
    ItemRenderer* owner_;
};

// Notices instances made and dropped (the dynamic nodes' change notifiers).
namespace {
class StructureWatch final : public Dependent {
public:
    explicit StructureWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {}
    void mark_dirty() override {
        if (dirty) return;
        dirty = true;
        on_change_();
    }
    bool dirty = true;

private:
    std::function<void()> on_change_;
};
} // namespace

struct ItemRenderer::Structure {
    explicit Structure(ItemRenderer& r) : watch([&r] { r.changed(); }) {}
    StructureWatch watch;
};

ItemRenderer::ItemRenderer(std::function<void()> on_change, Layer layer)
    : on_change_(std::move(on_change)), layer_mode_(layer), structure_(std::make_unique<Structure>(*this)) {}

ItemRenderer::~ItemRenderer() {
    drop_all();
}

ItemRenderer::Tracker* ItemRenderer::new_tracker(ComponentWeak component) {
    return std::pmr::polymorphic_allocator<Tracker>(&memory_).new_object<Tracker>(*this,
                                                                                  std::move(component));
}

void ItemRenderer::drop(Tracker* t) {
    if (t->queued) std::erase(queued_, t);
    std::pmr::polymorphic_allocator<Tracker>(&memory_).delete_object(t);
}

void ItemRenderer::drop_all() {
    for (auto& [key, t] : trackers_) {
        t->queued = false;
        drop(t);
    }
    trackers_.clear();
    order_.clear();
    queued_.clear();
}

void ItemRenderer::changed() {
    bool was = change_pending_;
    change_pending_ = true;
    if (!was && on_change_) on_change_();
}

void ItemRenderer::queue(Tracker* t) {
    if (!t->queued) {
        t->queued = true;
        queued_.push_back(t);
    }
    changed();
}

void ItemRenderer::reset() {
    drop_all();
    structure_->watch.clear_dependencies();
    structure_->watch.dirty = true;
    root_box_ = nullptr;
    layer_stale_ = true;
    review_due_ = true;
    layer_damage_.clear();
    change_pending_ = true;
}

std::size_t ItemRenderer::layer_items() const {
    if (!layer_usable_) return 0;
    return std::size_t(
        std::count_if(order_.begin(), order_.end(), [](const Tracker* t) { return t->member; }));
}

// ---- bounds --------------------------------------------------------------------

RectF ItemRenderer::item_bounds(ItemRef item, const RectF& g) {
    RectF r = local_rect(g);
    switch (item.kind) {
    case ItemKind::empty_item:
    case ItemKind::pointer_area:
    case ItemKind::key_area:
    case ItemKind::clip_item:
    case ItemKind::opacity_item:
    case ItemKind::transform_item:
    case ItemKind::scroll_area: return {}; // nothing of their own
    case ItemKind::shadow_rect: {
        auto* s = item.as<ShadowRect>();
        if (s->color.get().a == 0) return {};
        if (s->inset.get()) return r; // inside its rectangle
        float grow = std::max(0.0f, s->spread.get()) + shadow_reach(s->blur.get());
        return r.translated(s->offset_x.get(), s->offset_y.get()).inflated(grow);
    }
    case ItemKind::text_item: {
        auto* t = item.as<TextItem>();
        if (t->text.get().empty()) return {};
        float w = t->width.get() > 0 ? t->width.get() : g.width;
        float h = t->height.get() > 0 ? t->height.get() : g.height;
        // Glyph ink may overhang its advance box a little; a stroke reaches further.
        float stroke = std::max(0.0f, t->stroke_width.get());
        return RectF{0, 0, w, h}.inflated(2 + t->font_size.get() * 0.15f + stroke);
    }
    case ItemKind::path_item: {
        auto* p = item.as<PathItem>();
        const paint::PathData& path = cached_svg_path(p->commands.get().view());
        if (path.empty()) return {};
        float stroke = p->stroke_width.get();
        RectF vb = p->view_box.get();
        Affine m = vb.empty() ? Affine{} : paint::view_box_transform(vb, r, stroke);
        RectF b = m.map_bounds(path.control_bounds());
        if (b.width <= 0) b.width = 0.01f;
        if (b.height <= 0) b.height = 0.01f;
        b = b.inflated(std::max(0.0f, stroke) * std::max(1.0f, p->stroke_miter_limit.get()) / 2 + 1);
        if (p->clip.get()) b = b.intersected(r.inflated(1));
        return b;
    }
    case ItemKind::text_field: return r.inflated(2);
    case ItemKind::filled_rect:
        // A box that draws nothing (the transparent holders of rings and pointers).
        if (item.as<FilledRect>()->background.get().invisible()) return {};
        return r.inflated(1);
    case ItemKind::border_rect: {
        auto* b = item.as<BorderRect>();
        if (b->background.get().invisible() &&
            !(b->border_width.get() > 0 && !b->border_color.get().invisible()))
            return {};
        return r.inflated(1);
    }
    case ItemKind::window_item: return r.inflated(1);
    }
    return r;
}

// ---- reading and placing an item ------------------------------------------------

void ItemRenderer::evaluate(Tracker& t, const ComponentRef& c, ItemRef item) {
    t.clear_dependencies();
    t.item = item;
    Dependent::Scope scope(&t);
    t.geometry = c.ops().item_geometry(*c, t.index);
    t.local_bounds = item_bounds(item, t.geometry);
    switch (item.kind) {
    case ItemKind::transform_item: t.matrix = item.as<TransformItem>()->matrix(); break;
    case ItemKind::clip_item:
        t.clips = item.as<ClipItem>()->clip.get();
        t.clip_radius = item.as<ClipItem>()->border_radius.get();
        break;
    case ItemKind::scroll_area: {
        auto* s = item.as<ScrollArea>();
        t.viewport = {s->viewport_x.get(), s->viewport_y.get()};
        break;
    }
    case ItemKind::opacity_item: {
        auto* o = item.as<OpacityItem>();
        t.opacity = o->opacity.get();
        break;
    }
    default: break;
    }
    Look look;
    look.add(t.geometry);
    look.add(t.local_bounds);
    t.draws_frozen = read_drawing(item, look) && draws_itself(item.kind);
    t.look = look.value();
    t.record_draw = item.kind == ItemKind::text_field;
    t.dirty = false;
}

void ItemRenderer::place(Tracker& t, const Frame& parent) {
    t.parent_frame = parent;
    const RectF& g = t.geometry;
    const Affine here = parent.ctm * Affine::translation(g.x, g.y);
    t.self_bounds = here.map_bounds(t.local_bounds).intersected(parent.clip);
    t.draw_rect = {parent.origin.x + g.x, parent.origin.y + g.y, g.width, g.height};
    Frame children{here, parent.clip, {t.draw_rect.x, t.draw_rect.y}};
    switch (t.item.kind) {
    case ItemKind::transform_item:
        children.ctm = here * t.matrix;
        children.origin = {};
        break;
    case ItemKind::clip_item:
        if (t.clips) children.clip = parent.clip.intersected(here.map_bounds(local_rect(g)));
        break;
    case ItemKind::scroll_area:
        children.clip = parent.clip.intersected(here.map_bounds(local_rect(g)));
        children.ctm = here * Affine::translation(t.viewport.x, t.viewport.y);
        children.origin = {};
        break;
    case ItemKind::opacity_item:
        // An invisible group draws nothing: its children count as absent.
        if (!(t.opacity > 0)) children.clip = {};
        break;
    default: break;
    }
    t.child_frame = children;
}

const ItemRenderer::Frame& ItemRenderer::frame_of_parent(const Tracker& t) const {
    static const Frame top{};
    return t.parent ? t.parent->child_frame : top;
}

// The subtree bounds of order_[begin, end) from their own bounds, children first.
void ItemRenderer::subtrees_of(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) {
        order_[i]->children_bounds = {};
        order_[i]->live_bounds = {};
    }
    for (std::uint32_t i = end; i-- > begin;) {
        Tracker& t = *order_[i];
        t.subtree_bounds = t.self_bounds.united(t.children_bounds);
        // Until here live_bounds holds the children's.
        t.live_bounds = t.member ? t.live_bounds : t.self_bounds.united(t.live_bounds);
        if (t.parent && t.parent->order_index >= begin) {
            t.parent->children_bounds = t.parent->children_bounds.united(t.subtree_bounds);
            t.parent->live_bounds = t.parent->live_bounds.united(t.live_bounds);
        }
    }
}

// Grows the ancestors' bounds to take in what `t` covers now (they shrink at the next sweep).
void ItemRenderer::grow_ancestors(Tracker& t) {
    for (Tracker *c = &t, *a = t.parent; a; c = a, a = a->parent) {
        RectF children = a->children_bounds.united(c->subtree_bounds);
        RectF live = a->live_bounds.united(c->live_bounds);
        if (children == a->children_bounds && live == a->live_bounds) break;
        a->children_bounds = children;
        a->subtree_bounds = a->self_bounds.united(children);
        a->live_bounds = live;
    }
}

// ---- the sweep -------------------------------------------------------------------

// Walks the whole tree: trackers for new items, the drawing order, every
// queued item read again and every item whose parent moved placed again.
class ItemRenderer::Sweep final : public ItemVisitor {
public:
    Sweep(ItemRenderer& r, DamageRegion& damage) : r_(r), damage_(damage) {}

    std::vector<Tracker*> redraw_subtree; // read again and acting on their children

    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        auto [it, fresh] = r_.trackers_.try_emplace(Key{c.box(), index}, nullptr);
        if (fresh) it->second = r_.new_tracker(c.downgrade());
        Tracker& t = *it->second;
        t.parent = parent_;
        t.index = index;
        t.order_index = std::uint32_t(r_.order_.size());
        r_.order_.push_back(&t);
        t.seen = r_.generation_;
        const RectF old_self = t.self_bounds;
        const RectF old_geometry = t.geometry;
        const std::uint64_t old_look = t.look;
        const bool reread = fresh || t.dirty || t.item.item != item.item;
        if (reread) r_.evaluate(t, c, item);
        const bool changed = reread && (fresh || t.look != old_look || item.kind == ItemKind::text_field);
        const bool moved = fresh || !(t.parent_frame == frame_);
        if (changed || moved) {
            r_.place(t, frame_);
            if (t.order_index == 0 && !fresh &&
                (old_geometry.width != t.geometry.width || old_geometry.height != t.geometry.height))
                r_.size_changed_ = true;
            if (!fresh) {
                damage_.add(old_self);
                if (t.member) r_.layer_item_changed(t, old_self);
                if (changed && acts_on_children(item.kind)) {
                    damage_.add(t.subtree_bounds);
                    redraw_subtree.push_back(&t);
                }
            }
            damage_.add(t.self_bounds);
        }

        const Frame saved = frame_;
        Tracker* saved_parent = parent_;
        frame_ = t.child_frame;
        parent_ = &t;
        ui::visit_children(c, std::int32_t(index), TraversalOrder::back_to_front, *this);
        frame_ = saved;
        parent_ = saved_parent;
        t.end_index = std::uint32_t(r_.order_.size());
        return VisitResult::went_through();
    }

private:
    ItemRenderer& r_;
    DamageRegion& damage_;
    Frame frame_;
    Tracker* parent_ = nullptr;
};

DamageRegion ItemRenderer::sweep(const ComponentRef& root) {
    DamageRegion damage;
    ++generation_;
    root_box_ = root.box();
    structure_->watch.clear_dependencies();
    structure_->watch.dirty = false;
    for (Tracker* t : queued_) t->queued = false;
    queued_.clear();
    order_.clear();
    Sweep walk(*this, damage);
    {
        Dependent::Scope scope(&structure_->watch);
        ui::visit_children(root, -1, TraversalOrder::back_to_front, walk);
    }
    subtrees_of(0, std::uint32_t(order_.size()));
    for (Tracker* t : walk.redraw_subtree) {
        damage.add(t->subtree_bounds);
        for (std::uint32_t i = t->order_index + 1; i < t->end_index; ++i)
            if (order_[i]->member) layer_item_changed(*order_[i], order_[i]->self_bounds);
    }
    // Items that were not met any more went away: what they covered is damaged.
    for (auto it = trackers_.begin(); it != trackers_.end();) {
        Tracker* t = it->second;
        if (t->seen != generation_) {
            damage.add(t->subtree_bounds);
            if (t->member) layer_damage_.add(t->self_bounds);
            drop(t);
            it = trackers_.erase(it);
        } else {
            ++it;
        }
    }
    review_due_ = true;
    return damage;
}

// ---- the queued items ------------------------------------------------------------

// Reads the queued items again and places again what lies under those whose
// transform or clip moved; false when an item's instance is gone (the
// structure changed unseen: the caller sweeps).
bool ItemRenderer::refresh_queued(DamageRegion& damage) {
    std::vector<Tracker*> work;
    work.swap(queued_);
    for (Tracker* t : work) t->queued = false;
    // Parents first: a parent placed again places its children with it.
    std::sort(work.begin(), work.end(),
              [](const Tracker* a, const Tracker* b) { return a->order_index < b->order_index; });
    auto read_again = [this](Tracker& t) {
        ComponentRef c = t.component.upgrade();
        if (!c) return false;
        evaluate(t, c, c.ops().get_item_ref(*c, t.index));
        return true;
    };
    std::vector<Tracker*> acting; // containers below that changed: their subtrees redraw
    for (std::size_t k = 0; k < work.size(); ++k) {
        Tracker& t = *work[k];
        if (!t.dirty) continue; // read with an ancestor already
        const RectF old_self = t.self_bounds;
        const RectF old_subtree = t.subtree_bounds;
        const RectF old_geometry = t.geometry;
        const Frame old_children = t.child_frame;
        const std::uint64_t old_look = t.look;
        if (!read_again(t)) {
            // Put the rest back: the sweep reads them.
            for (std::size_t j = k; j < work.size(); ++j) queue(work[j]);
            return false;
        }
        if (t.look == old_look && t.item.kind != ItemKind::text_field) continue; // looks as it did
        place(t, frame_of_parent(t));
        if (t.order_index == 0 &&
            (old_geometry.width != t.geometry.width || old_geometry.height != t.geometry.height))
            size_changed_ = true;
        damage.add(old_self);
        damage.add(t.self_bounds);
        if (t.member) layer_item_changed(t, old_self);
        if (!(old_self == t.self_bounds)) note_moved(t);
        const bool acts = acts_on_children(t.item.kind);
        if (acts) damage.add(old_subtree);
        if (acts || !(old_children == t.child_frame)) {
            for (std::uint32_t i = t.order_index + 1; i < t.end_index; ++i) {
                Tracker& d = *order_[i];
                const RectF was = d.self_bounds;
                const std::uint64_t looked = d.look;
                if (d.dirty && !read_again(d)) {
                    for (std::size_t j = k; j < work.size(); ++j) queue(work[j]);
                    queue(&d);
                    return false;
                }
                place(d, frame_of_parent(d));
                if (!(was == d.self_bounds) || d.look != looked || d.item.kind == ItemKind::text_field) {
                    damage.add(was);
                    damage.add(d.self_bounds);
                }
                if (d.look != looked && acts_on_children(d.item.kind)) {
                    damage.add(d.subtree_bounds); // as it was: placed again below
                    acting.push_back(&d);
                }
                if (d.member) layer_item_changed(d, was);
                if (!(was == d.self_bounds)) note_moved(d);
            }
        }
        subtrees_of(t.order_index, t.end_index);
        grow_ancestors(t);
        if (acts) damage.add(t.subtree_bounds);
        for (Tracker* a : acting) damage.add(a->subtree_bounds);
        acting.clear();
    }
    return true;
}

DamageRegion ItemRenderer::collect_damage(const ComponentRef& root) {
    change_pending_ = false;
    size_changed_ = false;
    DamageRegion damage;
    if (!root) return damage;
    bool full = structure_->watch.dirty || root.box() != root_box_;
    if (!full && !queued_.empty() && !refresh_queued(damage)) full = true;
    if (full) damage.add(sweep(root));
    // A change made while reading (a binding writing a property) shows next frame.
    DamageRegion snapped;
    for (const RectF& r : damage.rects()) snapped.add(r.snapped_out());
    return snapped;
}

// ---- the kept layer --------------------------------------------------------------

// An item of the layer moved or changed: its part of the picture is drawn
// again without it, and it stays out from now on, unless the window's size
// changed, which draws everything again.
void ItemRenderer::layer_item_changed(Tracker& t, const RectF& old_bounds) {
    if (layer_mode_ == Layer::none) return;
    if (size_changed_) {
        layer_stale_ = true;
        review_due_ = true; // everything moved: the grid too
        return;
    }
    t.member = false;
    t.left_layer = true;
    layer_damage_.add(old_bounds);
    review_due_ = true; // what it overlaps after it may have to leave too
}

// Which items the layer holds: an item whose drawing reads only frozen
// properties, in no group of another opacity, that has not left it. Where
// one of them lies over something drawn before it and not in the layer, the
// layer cannot stand in for the order of drawing: those places (the
// conflicts, in cells of a coarse grid) are drawn directly. A small item is
// not worth that: where it would conflict it stays out of the layer.
void ItemRenderer::review_layer() {
    review_due_ = false;
    layer_usable_ = false;
    conflicts_ = false;
    occluders_.clear();
    if (layer_mode_ == Layer::none || order_.empty()) return;
    RectF area;
    for (const Tracker* t : order_)
        if (!t->parent) area = area.united(t->subtree_bounds);
    if (area.empty()) return;
    Grid& g = grid_;
    g.area = area;
    g.cell = 8;
    while (area.width / g.cell > 512 || area.height / g.cell > 512) g.cell *= 2;
    g.cols = int(std::ceil(area.width / g.cell)) + 1;
    g.rows = int(std::ceil(area.height / g.cell)) + 1;
    g.cells.assign(std::size_t(g.cols) * std::size_t(g.rows), 0);
    g.last_member.assign(g.cells.size(), 0);
    for (Tracker* t : order_) {
        const Tracker* p = t->parent;
        t->in_group = p && (p->in_group || (p->item.kind == ItemKind::opacity_item && p->opacity != 1));
        t->rounded_clip =
            p && (p->rounded_clip || (p->item.kind == ItemKind::clip_item && p->clips && p->clip_radius > 0));
        const bool draws = draws_itself(t->item.kind) && !t->self_bounds.empty();
        const bool was = t->member;
        t->member = draws && t->draws_frozen && !t->in_group && !t->left_layer;
        if (t->member) {
            // Over what is drawn outside the layer: a small item, or one that
            // lies mostly over such drawings (a focus ring), is drawn with them.
            std::size_t cells = 0, over = 0;
            g.each(t->self_bounds, [&](std::size_t i) {
                ++cells;
                if (g.cells[i] & Grid::under) ++over;
            });
            if (over > 0 &&
                (area_of(t->self_bounds) < large_area || over * 4 > cells || !cuts_cleanly(t->item)))
                t->member = false;
        }
        if (was != t->member) layer_damage_.add(t->self_bounds);
        if (!draws) continue;
        const std::uint32_t order = t->order_index + 1;
        g.each(t->self_bounds, [&](std::size_t i) {
            std::uint8_t& c = g.cells[i];
            if (!t->member) {
                c |= Grid::under;
            } else {
                if (c & Grid::under) {
                    c |= Grid::conflict;
                    conflicts_ = true;
                }
                g.last_member[i] = order;
            }
        });
        if (t->member) add_occluder(*t);
    }
    subtrees_of(0, std::uint32_t(order_.size()));
    // The layer stands in for what lay under the frame only where its first
    // item covers everything with an opaque fill.
    const Tracker& first = *order_.front();
    if (!first.member) return;
    const Brush* fill = nullptr;
    if (auto* w = first.item.as<WindowItem>()) fill = &w->background.get_untracked();
    if (auto* f = first.item.as<FilledRect>()) fill = &f->background.get_untracked();
    if (!fill || fill->is_gradient() || fill->color().a != 255) return;
    first_fill_ = first.parent_frame.ctm.map_bounds(first.geometry);
    layer_usable_ = true;
}

// An item of the layer that fills its rectangle opaquely hides what the layer
// drew under it: inside its corners, on the pixel axes, under no rounded clip.
void ItemRenderer::add_occluder(const Tracker& t) {
    const Affine& m = t.parent_frame.ctm;
    if (t.rounded_clip || m.b != 0 || m.c != 0 || !(m.a > 0) || !(m.d > 0)) return;
    const Brush* fill = nullptr;
    float radius = 0;
    if (auto* w = t.item.as<WindowItem>()) fill = &w->background.get_untracked();
    if (auto* f = t.item.as<FilledRect>()) fill = &f->background.get_untracked();
    if (auto* b = t.item.as<BorderRect>()) {
        fill = &b->background.get_untracked();
        radius = paint::clamp_radius(local_rect(t.geometry), b->border_radius.get_untracked());
    }
    if (!fill) return;
    if (!fill->is_gradient() && fill->color().a != 255) return;
    if (fill->is_gradient()) {
        const paint::LinearGradient& gr = fill->gradient();
        if (gr.stop_count < 1) return;
        for (std::size_t i = 0; i < gr.stop_count; ++i)
            if (gr.stops[i].color.a != 255) return;
    }
    const RectF r = m.map_bounds(t.geometry).intersected(t.parent_frame.clip);
    const float rx = radius * m.a, ry = radius * m.d;
    for (const RectF& part :
         {RectF{r.x + rx, r.y, r.width - 2 * rx, r.height}, RectF{r.x, r.y + ry, r.width, r.height - 2 * ry}})
        if (area_of(part) >= large_area) occluders_.push_back({part, t.order_index});
}

// A drawing outside the layer moved: where it now lies under an item of the
// layer that comes after it, that place is drawn directly from now on.
void ItemRenderer::note_moved(const Tracker& t) {
    if (layer_mode_ == Layer::none || review_due_ || grid_.cells.empty()) return;
    if (t.member || !draws_itself(t.item.kind) || t.self_bounds.empty()) return;
    Grid& g = grid_;
    bool more = false;
    g.each(t.self_bounds, [&](std::size_t i) {
        g.cells[i] |= Grid::under;
        if (g.last_member[i] > t.order_index + 1 && !(g.cells[i] & Grid::conflict)) {
            g.cells[i] |= Grid::conflict;
            more = true;
        }
    });
    if (more) conflicts_ = true;
}

// Draws again what of the layer's picture is stale; false when there is no
// picture to start a frame from.
bool ItemRenderer::update_layer(Painter& painter) {
    const paint::SizeF size = painter.device_size();
    const Affine base = painter.current_transform();
    if (!covers(base.map_bounds(first_fill_), {0, 0, size.width, size.height})) return false;
    if (layer_image_.width() != int(size.width) || layer_image_.height() != int(size.height)) {
        layer_image_.resize(int(size.width), int(size.height));
        layer_stale_ = true;
    }
    if (!same(base, layer_transform_)) {
        layer_transform_ = base;
        layer_stale_ = true;
    }
    Affine to_tree;
    if (!base.invert(to_tree)) return false;
    std::vector<RectF> area;
    if (layer_stale_) {
        area.push_back(to_tree.map_bounds({0, 0, size.width, size.height}));
    } else {
        area.assign(layer_damage_.rects().begin(), layer_damage_.rects().end());
    }
    layer_stale_ = false;
    layer_damage_.clear();
    const std::vector<RectF> device = on_device_pixels(area, base, size);
    if (device.empty()) return true;
    for (const RectF& r : device) layer_image_.fill_rect(r, {});
    area = mapped(device, to_tree);
    std::unique_ptr<Painter> p = paint::create_image_painter(layer_image_);
    p->transform(base);
    p->clip_rects(area);
    draw(*p, area, Pass::layer);
    p->flush();
    return true;
}

// ---- the drawing passes ----------------------------------------------------------

namespace {

// `rects` less `hole`: what lies above, below, left and right of it.
void cut(std::vector<RectF>& rects, const RectF& hole) {
    std::vector<RectF> out;
    for (const RectF& r : rects) {
        if (!r.intersects(hole)) {
            out.push_back(r);
            continue;
        }
        const RectF mid = r.intersected(hole);
        auto keep = [&out](const RectF& piece) {
            if (!piece.empty()) out.push_back(piece);
        };
        keep({r.x, r.y, r.width, mid.y - r.y});
        keep({r.x, mid.bottom(), r.width, r.bottom() - mid.bottom()});
        keep({r.x, mid.y, mid.x - r.x, mid.height});
        keep({mid.right(), mid.y, r.right() - mid.right(), mid.height});
    }
    rects.swap(out);
}

} // namespace

// Where the layer must draw a large item: `area` less what opaque items of
// the layer after it cover whole pixels of (none: the area as it is).
std::vector<RectF> ItemRenderer::unoccluded(const Tracker& t, std::span<const RectF> area,
                                            const Affine& base) const {
    std::vector<RectF> pieces;
    Affine to_tree;
    if (!base.invert(to_tree)) return pieces;
    bool cut_any = false;
    for (const Occluder& o : occluders_) {
        if (o.order <= t.order_index || !o.rect.intersects(t.self_bounds)) continue;
        // Whole device pixels only: an edge pixel it covers in part still shows what is under it.
        const RectF d = base.map_bounds(o.rect);
        const float x0 = std::ceil(d.x), y0 = std::ceil(d.y), x1 = std::floor(d.right()),
                    y1 = std::floor(d.bottom());
        if (x1 <= x0 || y1 <= y0) continue;
        const RectF hole = to_tree.map_bounds({x0, y0, x1 - x0, y1 - y0});
        if (!meets(area, hole)) continue;
        if (!cut_any) {
            pieces.assign(area.begin(), area.end());
            cut_any = true;
        }
        cut(pieces, hole);
    }
    if (cut_any && pieces.empty()) pieces.push_back({}); // covered everywhere: nothing to draw
    return pieces;
}

void ItemRenderer::render(Painter& painter, const ComponentRef& root, const DamageRegion& damage) {
    items_drawn_ = 0;
    if (!root || damage.empty()) return;
    DamageRegion asked = damage;
    // Drawn from the items as the last collect found them: a tree that changed
    // its shape since is collected first.
    if (structure_->watch.dirty || root.box() != root_box_) asked.add(collect_damage(root));
    const Affine base = painter.current_transform();
    const paint::SizeF size = painter.device_size();
    Affine to_tree;
    if (!base.invert(to_tree)) return;
    std::vector<RectF> area(asked.rects().begin(), asked.rects().end());
    // On whole device pixels: the clip's edges fall between pixels, where the
    // kept picture is copied.
    const bool aligned = base.b == 0 && base.c == 0 && base.a > 0 && base.d > 0;
    bool over_layer = false;
    if (layer_mode_ == Layer::kept && aligned) {
        if (review_due_) review_layer();
        over_layer = layer_usable_ && update_layer(painter);
    }
    const Pass pass = over_layer ? Pass::over_layer : Pass::everything;
    std::vector<RectF> device;
    if (aligned) {
        device = on_device_pixels(area, base, size);
        area = mapped(device, to_tree);
    }
    if (over_layer)
        for (const RectF& r : device) painter.copy_pixels(layer_image_, r);
    painter.save();
    painter.clip_rects(area);
    items_drawn_ = draw(painter, area, pass);
    painter.restore();
    if (!over_layer || !conflicts_) return;
    // Where an item of the layer lies over a drawing outside it, everything
    // is drawn again in its order.
    std::vector<RectF> direct = conflict_rects(area);
    if (direct.empty()) return;
    direct = mapped(on_device_pixels(direct, base, size), to_tree);
    painter.save();
    painter.clip_rects(direct);
    items_drawn_ += draw(painter, direct, Pass::everything);
    painter.restore();
}

// The conflict cells inside `area` as rectangles: runs along the rows,
// joined down where the runs below are the same.
std::vector<RectF> ItemRenderer::conflict_rects(std::span<const RectF> area) const {
    std::vector<RectF> out;
    const Grid& g = grid_;
    for (const RectF& a : area) {
        const std::size_t first = out.size();
        const Grid::Span s = g.span(a);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1;) {
                if (!g.conflict_at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end + 1 <= s.x1 && g.conflict_at(end + 1, y)) ++end;
                RectF run = RectF{g.area.x + float(x) * g.cell, g.area.y + float(y) * g.cell,
                                  float(end - x + 1) * g.cell, g.cell}
                                .intersected(a);
                x = end + 1;
                if (run.empty()) continue;
                auto below =
                    std::find_if(out.begin() + std::ptrdiff_t(first), out.end(), [&](const RectF& r) {
                        return r.x == run.x && r.width == run.width && r.bottom() == run.y;
                    });
                if (below != out.end())
                    below->height += run.height;
                else
                    out.push_back(run);
            }
    }
    return out;
}

// Draws the items that meet `area` in drawing order from the flat list: all
// of them, those outside the layer, or those of the layer.
std::size_t ItemRenderer::draw(Painter& p, std::span<const RectF> area, Pass pass) {
    struct Open {
        std::uint32_t end;
        bool restore;
        bool layer;
        // A clip that cuts only some children: each child it cuts is drawn
        // under it by itself (the painter's transform is the clip's for them).
        const Tracker* clip_owner = nullptr;
        RectF clip_inner{};
        float clip_radius = 0;
        bool clip_rounded = false;
    };
    std::vector<Open> open;
    Dependent::Scope untracked(nullptr);
    const Affine base = p.current_transform();
    auto close = [&p](const Open& o) {
        if (o.layer) p.end_layer();
        if (o.restore) p.restore();
    };
    std::size_t drawn = 0;
    const auto n = std::uint32_t(order_.size());
    for (std::uint32_t i = 0; i < n;) {
        while (!open.empty() && open.back().end <= i) {
            close(open.back());
            open.pop_back();
        }
        Tracker& t = *order_[i];
        const RectF& reach = pass == Pass::over_layer ? t.live_bounds : t.subtree_bounds;
        if (!meets(area, reach)) {
            i = t.end_index;
            continue;
        }
        ++drawn;
        if (!open.empty() && open.back().clip_owner && open.back().clip_owner == t.parent) {
            const Open& c = open.back();
            if (clip_cuts(c.clip_inner, c.clip_radius, p.current_transform(), base, area, reach)) {
                p.save();
                if (c.clip_rounded)
                    p.clip_rounded_rect(c.clip_inner, c.clip_radius);
                else
                    p.clip_rect(c.clip_inner);
                open.push_back({t.end_index, true, false});
            }
        }
        const ItemRef item = t.item;
        const RectF& r = t.draw_rect;
        const bool own = pass == Pass::everything || (pass == Pass::layer) == t.member;
        if (own && draws_itself(item.kind) && meets(area, t.self_bounds)) {
            // In the layer, a large item is left out where an opaque one after it covers it.
            std::vector<RectF> visible;
            if (pass == Pass::layer && area_of(t.self_bounds) >= large_area) {
                // The pieces are in the tree's coordinates; the painter is in the item's parent's.
                Affine from_device;
                const Affine here = p.current_transform();
                if (here.b == 0 && here.c == 0 && here.invert(from_device)) {
                    visible = unoccluded(t, area, base);
                    const Affine to_here = from_device * base;
                    for (RectF& v : visible) v = to_here.map_bounds(v);
                }
            }
            const bool hidden = visible.size() == 1 && visible.front().empty();
            if (!visible.empty() && !hidden) {
                p.save();
                p.clip_rects(visible);
            }
            Dependent::Scope scope(t.record_draw ? &t : nullptr);
            t.record_draw = false;
            if (!hidden) switch (item.kind) {
                case ItemKind::window_item: p.fill_rect(r, item.as<WindowItem>()->background.get()); break;
                case ItemKind::filled_rect: p.fill_rect(r, item.as<FilledRect>()->background.get()); break;
                case ItemKind::border_rect: {
                    auto* b = item.as<BorderRect>();
                    p.draw_rounded_rect(r, b->border_radius.get(), b->background.get(), b->border_width.get(),
                                        b->border_color.get());
                    break;
                }
                case ItemKind::shadow_rect: draw_shadow(p, *item.as<ShadowRect>(), r); break;
                case ItemKind::text_item: draw_text(p, *item.as<TextItem>(), r); break;
                case ItemKind::path_item: draw_path(p, *item.as<PathItem>(), r); break;
                case ItemKind::text_field: draw_text_field(p, *item.as<TextField>(), r); break;
                default: break;
                }
            if (!visible.empty() && !hidden) p.restore();
        }
        bool restore = false;
        bool layer = false;
        bool children = true;
        switch (item.kind) {
        case ItemKind::clip_item:
            if (t.clips) {
                auto* cl = item.as<ClipItem>();
                float bw = std::max(0.0f, cl->border_width.get());
                RectF inner{r.x + bw, r.y + bw, r.width - 2 * bw, r.height - 2 * bw};
                float radius = std::max(0.0f, cl->border_radius.get() - bw);
                if (clip_cuts(inner, radius, p.current_transform(), base, area, t.children_bounds))
                    open.push_back(
                        {t.end_index, false, false, &t, inner, radius, cl->border_radius.get() > 0});
            }
            break;
        case ItemKind::opacity_item:
            if (!(t.opacity > 0) || (pass == Pass::layer && t.opacity != 1))
                children = false; // nothing of the layer is in a group
            else if (t.opacity < 1) {
                p.begin_layer(t.opacity, base.map_bounds(t.subtree_bounds));
                layer = true;
            }
            break;
        case ItemKind::transform_item:
            p.save();
            restore = true;
            p.transform(Affine::translation(r.x, r.y) * t.matrix);
            break;
        case ItemKind::scroll_area:
            p.save();
            restore = true;
            p.clip_rect(r);
            p.transform(Affine::translation(r.x + t.viewport.x, r.y + t.viewport.y));
            break;
        default: break;
        }
        if (!children) {
            i = t.end_index;
            continue;
        }
        if (restore || layer) open.push_back({t.end_index, restore, layer});
        ++i;
    }
    while (!open.empty()) {
        close(open.back());
        open.pop_back();
    }
    return drawn;
}

void ItemRenderer::render_all(Painter& painter, const ComponentRef& root) {
    collect_damage(root);
    // All the painter can show, in the tree's coordinates.
    Affine to_tree;
    if (!painter.current_transform().invert(to_tree)) return;
    render(painter, root, to_tree.map_bounds(painter.device_clip_bounds()));
}

void render_item_tree(Painter& painter, const ComponentRef& root) {
    ItemRenderer renderer({}, ItemRenderer::Layer::none);
    renderer.render_all(painter, root);
}

} // namespace larkspur::ui
