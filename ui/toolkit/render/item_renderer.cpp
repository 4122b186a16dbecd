#include "ui/toolkit/render/item_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/text/text_field_scroll.h"
#include "platform/thread_owned.h"

namespace larkspur::ui {

using paint::Affine;
using paint::Painter;
using paint::RectF;

namespace {

// What a drop shadow reaches beyond its rectangle: the mask's margin for the blur.
float shadow_reach(float blur) {
    return blur > 0 ? blur * 1.6f + 2 : 1;
}

RectF local_rect(const RectF& g) {
    return {0, 0, g.width, g.height};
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

class ItemRenderer::Tracker final : public Dependent {
public:
    Tracker(ItemRenderer& owner, ComponentWeak component)
        : Dependent(&owner.edges_), owner_(&owner), component_(std::move(component)) {}
    void mark_dirty() override {
        if (dirty) return;
        dirty = true;
        owner_->changed();
    }

    bool dirty = true;       // re-read geometry and bounds at the next collect
    bool record_draw = true; // record the drawing's reads at the next draw
    std::uint32_t seen = 0;
    RectF subtree_bounds; // window coordinates, clipped by the item's ancestors

private:
    ItemRenderer* owner_;
    ComponentWeak component_; // keeps the box's storage, so its address is not reused meanwhile
};

ItemRenderer::ItemRenderer(std::function<void()> on_change) : on_change_(std::move(on_change)) {
    structure_ = new_tracker(ComponentWeak());
}

ItemRenderer::~ItemRenderer() {
    drop_all();
    drop(structure_);
}

ItemRenderer::Tracker* ItemRenderer::new_tracker(ComponentWeak component) {
    return std::pmr::polymorphic_allocator<Tracker>(&memory_).new_object<Tracker>(*this,
                                                                                  std::move(component));
}

void ItemRenderer::drop(Tracker* t) {
    std::pmr::polymorphic_allocator<Tracker>(&memory_).delete_object(t);
}

void ItemRenderer::drop_all() {
    for (auto& [key, t] : trackers_) drop(t);
    trackers_.clear();
}

void ItemRenderer::changed() {
    bool was = change_pending_;
    change_pending_ = true;
    if (!was && on_change_) on_change_();
}

void ItemRenderer::reset() {
    drop_all();
    structure_->clear_dependencies();
    change_pending_ = true;
}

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
    case ItemKind::window_item:
    case ItemKind::filled_rect:
    case ItemKind::border_rect: return r.inflated(1);
    }
    return r;
}

// ---- the damage walk -------------------------------------------------------------

class ItemRenderer::DamageWalk final : public ItemVisitor {
public:
    explicit DamageWalk(ItemRenderer& r) : r_(r) {}

    RectF damage;

    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        Key key{c.box(), index};
        auto [it, fresh] = r_.trackers_.try_emplace(key, nullptr);
        if (fresh) it->second = r_.new_tracker(c.downgrade());
        Tracker& t = *it->second;
        bool record = t.dirty || fresh;
        RectF old_bounds = fresh ? RectF{} : t.subtree_bounds;
        if (record) t.clear_dependencies();

        RectF g;
        RectF self;
        Affine child_ctm = ctm_;
        RectF child_clip = clip_;
        {
            Dependent::Scope scope(record ? &t : nullptr);
            g = c.ops().item_geometry(*c, index);
            Affine here = ctm_ * Affine::translation(g.x, g.y);
            self = here.map_bounds(item_bounds(item, g)).intersected(clip_);
            child_ctm = here;
            switch (item.kind) {
            case ItemKind::transform_item: child_ctm = here * item.as<TransformItem>()->matrix(); break;
            case ItemKind::clip_item:
                if (item.as<ClipItem>()->clip.get())
                    child_clip = clip_.intersected(here.map_bounds(local_rect(g)));
                break;
            case ItemKind::scroll_area: {
                auto* s = item.as<ScrollArea>();
                child_clip = clip_.intersected(here.map_bounds(local_rect(g)));
                child_ctm = here * Affine::translation(s->viewport_x.get(), s->viewport_y.get());
                break;
            }
            case ItemKind::opacity_item:
                // An invisible group draws nothing: its children count as absent.
                if (!(item.as<OpacityItem>()->opacity.get() > 0)) child_clip = {};
                break;
            default: break;
            }
        }

        RectF subtree = self;
        {
            Affine saved_ctm = ctm_;
            RectF saved_clip = clip_;
            RectF saved_acc = acc_;
            ctm_ = child_ctm;
            clip_ = child_clip;
            acc_ = {};
            {
                Dependent::Scope scope(r_.structure_);
                ui::visit_children(c, std::int32_t(index), TraversalOrder::back_to_front, *this);
            }
            subtree = subtree.united(acc_);
            ctm_ = saved_ctm;
            clip_ = saved_clip;
            acc_ = saved_acc;
        }
        acc_ = acc_.united(subtree);

        if (record) {
            damage = damage.united(old_bounds).united(subtree);
            t.record_draw = true;
        }
        t.dirty = false;
        t.seen = r_.generation_;
        t.subtree_bounds = subtree;
        return VisitResult::went_through();
    }

    void run(const ComponentRef& root) {
        ctm_ = {};
        clip_ = {-1e9f, -1e9f, 2e9f, 2e9f};
        acc_ = {};
        ui::visit_children(root, -1, TraversalOrder::back_to_front, *this);
    }

private:
    ItemRenderer& r_;
    Affine ctm_;
    RectF clip_;
    RectF acc_;
};

RectF ItemRenderer::collect_damage(const ComponentRef& root) {
    ++generation_;
    change_pending_ = false;
    if (!root) return {};
    structure_->clear_dependencies();
    structure_->dirty = false;
    DamageWalk walk(*this);
    walk.run(root);
    RectF damage = walk.damage;
    // Items that were not met any more went away: what they covered is damaged.
    for (auto it = trackers_.begin(); it != trackers_.end();) {
        if (it->second->seen != generation_) {
            damage = damage.united(it->second->subtree_bounds);
            drop(it->second);
            it = trackers_.erase(it);
        } else {
            ++it;
        }
    }
    // A change made while walking (a binding writing a property) shows next frame.
    return damage.snapped_out();
}

// ---- the paint walk ------------------------------------------------------------

class ItemRenderer::PaintWalk final : public ItemVisitor {
public:
    PaintWalk(ItemRenderer& r, Painter& p, const RectF& damage)
        : r_(r), p_(p), damage_(damage), base_(p.current_transform()) {}

    std::size_t drawn = 0;

    VisitResult visit(const ComponentRef& c, std::uint32_t index, ItemRef item) override {
        auto it = r_.trackers_.find(Key{c.box(), index});
        Tracker* t = it == r_.trackers_.end() ? nullptr : it->second;
        if (t && !t->subtree_bounds.intersects(damage_)) return VisitResult::went_through();
        bool record = t && t->record_draw;
        if (t) t->record_draw = false;

        RectF g;
        bool restore = false;
        bool layer = false;
        bool children = true;
        float ox = ox_, oy = oy_;
        {
            Dependent::Scope scope(record ? t : nullptr);
            g = c.ops().item_geometry(*c, index);
            RectF r{ox_ + g.x, oy_ + g.y, g.width, g.height};
            ++drawn;
            switch (item.kind) {
            case ItemKind::window_item: p_.fill_rect(r, item.as<WindowItem>()->background.get()); break;
            case ItemKind::filled_rect: p_.fill_rect(r, item.as<FilledRect>()->background.get()); break;
            case ItemKind::border_rect: {
                auto* b = item.as<BorderRect>();
                p_.draw_rounded_rect(r, b->border_radius.get(), b->background.get(), b->border_width.get(),
                                     b->border_color.get());
                break;
            }
            case ItemKind::shadow_rect: {
                auto* s = item.as<ShadowRect>();
                float spread = s->spread.get();
                paint::ShadowStyle style{s->color.get(), s->offset_x.get(), s->offset_y.get(), s->blur.get(),
                                         std::max(0.0f, s->border_radius.get() + spread)};
                std::array<float, 4> corners = s->radii();
                if (s->inset.get()) {
                    // Inside the item's own rectangle; the spread shrinks the hole.
                    style.inset = true;
                    style.spread = spread;
                    style.radius = std::max(0.0f, s->border_radius.get());
                    if (corners[0] != corners[1] || corners[1] != corners[2] || corners[2] != corners[3])
                        style.corner_radii = corners;
                    p_.draw_shadow(r, style);
                    break;
                }
                if (corners[0] != corners[1] || corners[1] != corners[2] || corners[2] != corners[3]) {
                    for (float& c : corners) c = std::max(0.0f, c + spread);
                    style.corner_radii = corners;
                } else {
                    style.radius = std::max(0.0f, corners[0] + spread);
                }
                RectF sr = r.inflated(spread);
                if (!sr.empty()) p_.draw_shadow(sr, style);
                break;
            }
            case ItemKind::clip_item: {
                auto* cl = item.as<ClipItem>();
                if (cl->clip.get()) {
                    p_.save();
                    restore = true;
                    float bw = std::max(0.0f, cl->border_width.get());
                    RectF inner{r.x + bw, r.y + bw, r.width - 2 * bw, r.height - 2 * bw};
                    float radius = cl->border_radius.get();
                    if (radius > 0)
                        p_.clip_rounded_rect(inner, std::max(0.0f, radius - bw));
                    else
                        p_.clip_rect(inner);
                }
                break;
            }
            case ItemKind::opacity_item: {
                float o = item.as<OpacityItem>()->opacity.get();
                if (!(o > 0))
                    children = false;
                else if (o < 1) {
                    p_.begin_layer(o, t ? base_.map_bounds(t->subtree_bounds) : RectF{});
                    layer = true;
                }
                break;
            }
            case ItemKind::transform_item: {
                p_.save();
                restore = true;
                p_.transform(Affine::translation(r.x, r.y) * item.as<TransformItem>()->matrix());
                ox_ = oy_ = 0;
                break;
            }
            case ItemKind::text_item: draw_text(*item.as<TextItem>(), r); break;
            case ItemKind::path_item: draw_path(*item.as<PathItem>(), r); break;
            case ItemKind::text_field: draw_text_field(*item.as<TextField>(), r); break;
            case ItemKind::scroll_area: {
                auto* s = item.as<ScrollArea>();
                p_.save();
                restore = true;
                p_.clip_rect(r);
                p_.transform(Affine::translation(r.x + s->viewport_x.get(), r.y + s->viewport_y.get()));
                ox_ = oy_ = 0;
                break;
            }
            case ItemKind::empty_item:
            case ItemKind::pointer_area:
            case ItemKind::key_area: break;
            }
            if (item.kind != ItemKind::transform_item && item.kind != ItemKind::scroll_area) {
                ox_ = r.x;
                oy_ = r.y;
            }
        }
        if (children) {
            Dependent::Scope scope(nullptr);
            ui::visit_children(c, std::int32_t(index), TraversalOrder::back_to_front, *this);
        }
        if (layer) p_.end_layer();
        if (restore) p_.restore();
        ox_ = ox;
        oy_ = oy;
        return VisitResult::went_through();
    }

private:
    void draw_text(const TextItem& t, const RectF& r) {
        const SharedText& text = t.text.get();
        if (text.empty()) return;
        float w = t.width.get() > 0 ? t.width.get() : r.width;
        float h = t.height.get() > 0 ? t.height.get() : r.height;
        p_.draw_text({r.x, r.y, w, h}, text.view(), t.style(), t.options(), t.color.get(), t.stroke());
    }

    void draw_path(const PathItem& item, const RectF& r) {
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
            p_.save();
            p_.clip_rect(r);
        }
        p_.draw_view_box_path(path, item.view_box.get(), r, style);
        if (clip) p_.restore();
    }

    void draw_text_field(const TextField& f, const RectF& r) {
        std::string_view text = f.text.get().view();
        paint::TextStyle style = f.style();
        paint::FontEngine& engine = p_.fonts();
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
        const std::size_t caret_at =
            std::size_t(std::clamp<std::int32_t>(cursor, 0, std::int32_t(text.size())));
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
        p_.save();
        p_.clip_rect(r);
        bool focused = f.has_focus.get();
        bool selected = focused && cursor != anchor;
        float sel_a = 0, sel_b = 0;
        if (selected) {
            sel_a = offset_x(std::min(cursor, anchor));
            sel_b = offset_x(std::max(cursor, anchor));
            p_.fill_rect({sel_a, y, sel_b - sel_a, m.line_height}, f.selection_background.get());
        }
        if (!text.empty()) p_.draw_text_run(font, text, 0, {x, y + m.ascent}, f.color.get());
        if (selected && !text.empty()) {
            // The selected part again in the selection's own text colour.
            p_.save();
            p_.clip_rect({sel_a, y, sel_b - sel_a, m.line_height});
            p_.draw_text_run(font, text, 0, {x, y + m.ascent}, f.selection_foreground.get());
            p_.restore();
        }
        float caret = f.cursor_width.get();
        if (focused && f.enabled.get() && !f.read_only.get() && caret > 0) {
            float cx = std::round(offset_x(cursor));
            p_.fill_rect({cx, y, caret, m.line_height}, f.color.get());
        }
        p_.restore();
    }

    ItemRenderer& r_;
    Painter& p_;
    RectF damage_;
    Affine base_;           // the tree's coordinates -> device pixels
    float ox_ = 0, oy_ = 0; // the parent item's origin in the painter's coordinates
};

void ItemRenderer::render(Painter& painter, const ComponentRef& root, const RectF& damage) {
    items_drawn_ = 0;
    if (!root || damage.empty()) return;
    painter.save();
    painter.clip_rect(damage);
    PaintWalk walk(*this, painter, damage);
    ui::visit_children(root, -1, TraversalOrder::back_to_front, walk);
    painter.restore();
    items_drawn_ = walk.drawn;
}

void ItemRenderer::render_all(Painter& painter, const ComponentRef& root) {
    collect_damage(root);
    // All the painter can show, in the tree's coordinates.
    Affine to_tree;
    if (!painter.current_transform().invert(to_tree)) return;
    render(painter, root, to_tree.map_bounds(painter.device_clip_bounds()));
}

void render_item_tree(Painter& painter, const ComponentRef& root) {
    ItemRenderer renderer;
    renderer.render_all(painter, root);
}

} // namespace larkspur::ui
