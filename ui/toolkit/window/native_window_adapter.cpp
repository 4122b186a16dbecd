// The window adapter of a real window: a NativeWindow, the presenter that decides what to
// draw, and the routing of native input to the toolkit's UiWindow.
#include <cmath>
#include <utility>

#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/window/window_presenter.h"
#include "ui/toolkit/layout/text_measurer.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"
#include "ui/toolkit/window/native_window.h"

namespace larkspur::ui {
namespace {

#ifdef _WIN32
constexpr NativeWindowHandle::Kind handle_kind = NativeWindowHandle::Kind::win32;
#else
constexpr NativeWindowHandle::Kind handle_kind = NativeWindowHandle::Kind::x11;
#endif
// Until the root component's window item says otherwise.
constexpr int initial_width = 640;
constexpr int initial_height = 480;

class NativeWindowAdapter final : public WindowAdapter {
public:
    explicit NativeWindowAdapter(std::unique_ptr<native::NativeWindow> w) : native_(std::move(w)) {
        presenter_ = std::make_unique<WindowPresenter>(
            *this,
            WindowPresenter::Backend{[this](const paint::RectF& r) { native_->request_redraw(to_pixels(r)); },
                                     [this](paint::SizeF min, paint::SizeF max) {
                                         native_->set_size_constraints(to_pixels(min), to_pixels(max));
                                     }});
        native_->set_render_handler([this](paint::Painter& painter, const paint::RectF& damage) {
            // The tree is laid out in logical pixels and drawn at the window's scale.
            float s = scale_factor();
            if (s == 1.0f) {
                presenter_->render(painter, damage);
                return;
            }
            painter.save();
            painter.transform(paint::Affine::scaling(s, s));
            presenter_->render(painter, to_logical(damage).snapped_out());
            painter.restore();
        });
        native_->set_event_handler([this](const native::NativeEvent& e) { deliver(e); });
        accessibility_ = attach_accessibility_bridge(*this);
    }
    ~NativeWindowAdapter() override {
        accessibility_.reset();
        native_->set_event_handler({});
        native_->set_render_handler({});
    }

    void show() override {
        native_->show();
        // Settle before the first frame, even if the loop is not running yet.
        presenter_->settle();
    }
    void hide() override { native_->hide(); }
    bool is_visible() const override { return native_->visible(); }
    void set_size(paint::SizeF size) override {
        paint::SizeF px = to_pixels(size);
        native_->resize(int(std::lround(px.width)), int(std::lround(px.height)));
    }
    paint::SizeF size() const override { return to_logical(native_->size()); }
    float scale_factor() const override { return native_->scale_factor(); }
    void set_title(std::string_view title) override {
        native_->set_title(std::string(title));
        accessibility_->set_window_title(title);
    }
    void set_frameless(bool frameless) override { native_->set_frameless(frameless); }
    void set_icon(const std::vector<paint::Image>& sizes) override { native_->set_icon(sizes); }
    void set_cursor(CursorShape cursor) override { native_->set_cursor(cursor); }
    void request_redraw(const paint::RectF& region) override {
        if (region.empty())
            native_->request_full_redraw();
        else
            native_->request_redraw(to_pixels(region));
    }
    NativeWindowHandle native_handle() const override {
        return {handle_kind, native_->native_handle(), native_->native_display()};
    }
    TextMeasurer& text_measurer() override { return measurer_; }
    DoubleClickSettings double_click_settings() const override { return native::double_click_settings(); }
    void set_clipboard_text(std::string_view text) override {
        native_->set_clipboard_text(std::string(text));
    }
    std::optional<std::string> clipboard_text() override { return native_->clipboard_text(); }
    void request_clipboard_text(ClipboardReply reply) override {
        native_->request_clipboard_text(std::move(reply));
    }

    native::NativeWindow& native_window() { return *native_; }
    AccessibilityBridge& accessibility() { return *accessibility_; }

private:
    // Logical pixels (the toolkit's) to window pixels and back.
    paint::SizeF to_pixels(paint::SizeF s) const {
        float f = scale_factor();
        return {s.width * f, s.height * f};
    }
    paint::RectF to_pixels(const paint::RectF& r) const {
        float f = scale_factor();
        return f == 1.0f ? r : paint::RectF{r.x * f, r.y * f, r.width * f, r.height * f}.snapped_out();
    }
    paint::SizeF to_logical(paint::SizeF s) const {
        float f = scale_factor();
        return {s.width / f, s.height / f};
    }
    paint::RectF to_logical(const paint::RectF& r) const {
        float f = scale_factor();
        return {r.x / f, r.y / f, r.width / f, r.height / f};
    }
    paint::PointF to_logical(paint::PointF p) const {
        float f = scale_factor();
        return {p.x / f, p.y / f};
    }

    void deliver(const native::NativeEvent& e) {
        // Keep the adapter alive while the toolkit handles the event (a close
        // handler may drop the last outside reference).
        Rc<WindowAdapter> keep(this);
        UiWindow& w = window();
        switch (e.kind) {
        case native::NativeEvent::Kind::pointer: {
            PointerEvent p = e.pointer;
            p.position = to_logical(p.position);
            w.dispatch_pointer(p);
            break;
        }
        case native::NativeEvent::Kind::wheel: {
            WheelEvent wheel = e.wheel;
            wheel.position = to_logical(wheel.position);
            w.dispatch_wheel(wheel);
            break;
        }
        case native::NativeEvent::Kind::key: w.dispatch_key(e.key); break;
        case native::NativeEvent::Kind::focus_in: w.dispatch_focus(true); break;
        case native::NativeEvent::Kind::focus_out: w.dispatch_focus(false); break;
        case native::NativeEvent::Kind::resized: w.dispatch_resize(to_logical(e.size)); break;
        case native::NativeEvent::Kind::scale_changed:
            // The same window pixels may now hold another logical size; every
            // pixel is drawn again at the new scale.
            w.dispatch_resize(size());
            native_->request_full_redraw();
            break;
        case native::NativeEvent::Kind::close_request:
            if (w.dispatch_close_requested()) native_->hide();
            break;
        }
        if (w.cursor() != cursor_) {
            cursor_ = w.cursor();
            native_->set_cursor(cursor_);
        }
        // Dropped by the handler: go once the native window has returned from
        // delivering, not from inside it.
        if (keep->use_count() == 1) loop().post([keep] {});
    }

    std::unique_ptr<native::NativeWindow> native_;
    std::unique_ptr<WindowPresenter> presenter_;
    std::unique_ptr<AccessibilityBridge>
        accessibility_; // after the presenter: its idle pass runs after the settle
    FontEngineTextMeasurer measurer_;
    CursorShape cursor_ = CursorShape::arrow;
};

} // namespace

native::NativeWindow* native::native_window_of(WindowAdapter& adapter) {
    auto* a = dynamic_cast<NativeWindowAdapter*>(&adapter);
    return a ? &a->native_window() : nullptr;
}

AccessibilityBridge* accessibility_bridge_of(WindowAdapter& adapter) {
    auto* a = dynamic_cast<NativeWindowAdapter*>(&adapter);
    return a ? &a->accessibility() : nullptr;
}

UiResult<Rc<WindowAdapter>> create_native_window_adapter() {
    auto loop = native::NativeLoop::current();
    if (!loop) return UiPlatformError{UiPlatformError::Kind::no_platform, loop.error()};
    auto w = native::NativeWindow::create(initial_width, initial_height);
    if (!w) return UiPlatformError{UiPlatformError::Kind::other, w.error()};
    Rc<WindowAdapter> adapter(new NativeWindowAdapter(std::move(w.value())));
    // Native events and posts from other threads now both wake this thread's loop.
    adapter->loop().set_waiter(loop.value());
    return adapter;
}

} // namespace larkspur::ui
