#include "ui/toolkit/window/window_presenter.h"

#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/window/window_icon.h"
#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {
namespace {

bool covers(const paint::RectF& outer, const paint::RectF& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

} // namespace

WindowPresenter::WindowPresenter(WindowAdapter& adapter, Backend backend)
    : adapter_(adapter), backend_(std::move(backend)) {
    idle_hook_ = adapter_.loop().add_idle_hook([this] { settle(); });
}

WindowPresenter::~WindowPresenter() {
    adapter_.loop().remove_idle_hook(idle_hook_);
}

void WindowPresenter::settle() {
    UiWindow& window = adapter_.window();
    window.update();
    ComponentRef root = window.component();
    // What changed is known from the items' own trackers (a new root, a
    // resize and every property change included), so the window's own
    // request adds nothing: honouring it as "everything" would repaint the
    // whole window for every pointer move.
    window.clear_redraw_request();
    // The window settings are read again only when something they read has
    // changed, or for a new root: an idle round reads nothing.
    if (root && (settings_watch_.dirty || root.get() != settled_root_)) {
        settings_watch_.dirty = false;
        settled_root_ = root.get();
        settings_watch_.clear_dependencies();
        Dependent::Scope watched(&settings_watch_);
        // The window settings of the root item.
        ItemRef item = root.ops().get_item_ref(*root, 0);
        if (auto* w = item.as<WindowItem>()) {
            std::string title = w->title.get().str();
            if (!title_set_ || title != title_) {
                title_ = title;
                title_set_ = true;
                adapter_.set_title(title_);
            }
            bool frameless = w->frameless.get();
            if (frameless != frameless_) {
                frameless_ = frameless;
                adapter_.set_frameless(frameless);
            }
            std::string icon = w->icon.get().str();
            paint::Color icon_color = w->icon_color.get();
            if (!icon_set_ || icon != icon_ || !(icon_color == icon_color_)) {
                icon_ = icon;
                icon_color_ = icon_color;
                // A window that never had one keeps the system's: nothing to send.
                if (icon_set_ || !icon.empty()) adapter_.set_icon(paint::draw_window_icon(icon, icon_color));
                icon_set_ = true;
            }
        }
        if (backend_.apply_size_constraints) {
            LayoutInfo h = root.ops().layout_info(*root, Orientation::horizontal);
            LayoutInfo v = root.ops().layout_info(*root, Orientation::vertical);
            auto limit = [](float x) { return x > 0 && x < 1e6f ? x : 0.0f; };
            paint::SizeF min{limit(h.min), limit(v.min)}, max{limit(h.max), limit(v.max)};
            if (min.width != min_.width || min.height != min_.height || max.width != max_.width ||
                max.height != max_.height) {
                min_ = min;
                max_ = max;
                backend_.apply_size_constraints(min, max);
            }
        }
    }
    if (!renderer_.change_pending()) return;
    paint::DamageRegion damage = renderer_.collect_damage(root);
    asked_.add(damage);
    if (backend_.request_damage)
        for (const paint::RectF& r : damage.rects()) backend_.request_damage(r);
}

void WindowPresenter::render(paint::Painter& painter, const paint::RectF& damage) {
    ComponentRef root = adapter_.window().component();
    if (renderer_.change_pending()) asked_.add(renderer_.collect_damage(root));
    // The backend's rectangle spans what was asked for; where it asks for
    // more (an exposure, a new buffer), all of it is drawn. Between the asked
    // rectangles its picture is still the one drawn last.
    paint::DamageRegion d = asked_;
    if (!covers(asked_.bounds().inflated(2), damage)) d.add(damage);
    asked_.clear();
    if (!root) {
        painter.fill_rect(damage, paint::Brush(paint::Color::rgb(0)));
        return;
    }
    renderer_.render(painter, root, d.intersected(damage));
}

} // namespace larkspur::ui
