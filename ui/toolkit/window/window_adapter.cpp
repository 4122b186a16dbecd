/*
 * Holds the state that window adapters share and the defaults they start from. The scale override
 * is one atomic for the whole process, while the adapter factory is kept per thread, so a factory
 * set on one thread is not seen on another. The default clipboard is a stored string that does not
 * touch the system's.
 */
#include "ui/toolkit/tree/window_adapter.h"

#include <atomic>
#include <cmath>

#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/window/ui_window.h"
#include "platform/thread_owned.h"

namespace larkspur::ui {

namespace {
thread_local WindowAdapterFactory t_factory = nullptr;
struct ClipboardTag;
std::optional<std::string>& clipboard() {
    return platform::thread_owned<std::optional<std::string>, ClipboardTag>();
}
// Windows of every UI thread read it.
std::atomic<float> g_scale_override{0.0f};
} // namespace

void set_scale_factor_override(float scale) {
    // Zero, negative, infinite and NaN scales are all stored as 0, which readers take as no
    // override: 1.5 stays 1.5, -2 becomes 0.
    g_scale_override.store(std::isfinite(scale) && scale > 0 ? scale : 0.0f);
}
float scale_factor_override() {
    return g_scale_override.load();
}

void WindowAdapter::set_clipboard_text(std::string_view text) {
    clipboard() = std::string(text);
}
std::optional<std::string> WindowAdapter::clipboard_text() {
    return clipboard();
}
void WindowAdapter::request_clipboard_text(ClipboardReply reply) {
    // The reply runs before this call returns, inside the caller's own stack frame.
    reply(clipboard_text());
}

std::string UiPlatformError::to_string() const {
    switch (kind) {
    case Kind::no_platform:
        return message.empty() ? "no UI platform could be selected"
                               : "no UI platform could be selected: " + message;
    case Kind::no_event_loop: return "the UI platform has no event loop";
    case Kind::other_thread: return "the UI platform was set up on another thread";
    case Kind::unsupported: return message.empty() ? "the operation is not supported" : message;
    case Kind::other: break;
    }
    return message.empty() ? "UI platform error" : message;
}

// UiWindow gets a reference to an adapter still under construction, so its constructor cannot
// reach a derived adapter's overrides.
WindowAdapter::WindowAdapter()
    : window_(std::make_unique<UiWindow>(*this)), tree_window_(window_.get()), loop_(&EventLoop::current()) {}

WindowAdapter::~WindowAdapter() = default;

void set_window_adapter_factory(WindowAdapterFactory factory) {
    t_factory = factory;
}
WindowAdapterFactory window_adapter_factory() {
    return t_factory;
}

} // namespace larkspur::ui
