// The program's one presence on the accessibility bus (Linux). The first
// native window made on a UI thread starts the watch of the session bus's
// accessibility status; when a client turns it on, the ATK root is put in
// place, the ATK bridge registers the program on the accessibility bus, and
// every window of that thread gets its objects. Windows made later join at
// once. Everything runs on that UI thread, inside its own loop.
#include <atk-bridge.h>
#include <atk/atk.h>

#include <memory>
#include <thread>
#include <vector>

#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/accessibility/atk/atk_window.h"
#include "ui/toolkit/accessibility/atk/bus_status.h"
#include "ui/toolkit/accessibility/atk/glib_pump.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {
namespace {

class LinuxBridge;

AtkObject* application_root = nullptr;

AtkObject* util_get_root() {
    return application_root;
}
const gchar* util_toolkit_name() {
    return "larkspur-ui";
}
const gchar* util_toolkit_version() {
    return "1";
}

// Lives from the first window of its thread to the end of the program: the
// ATK bridge, once registered, cannot be taken back safely.
class Session {
public:
    explicit Session(native::NativeLoop& loop) : owner_(std::this_thread::get_id()), loop_(&loop) {
        loop.set_source(&pump_);
        status_ = std::make_unique<atk::BusStatus>([this] { enable(); });
    }

    bool on_owner_thread() const { return owner_ == std::this_thread::get_id(); }
    bool enabled() const { return enabled_; }
    void add(LinuxBridge* b);
    void remove(LinuxBridge* b) { std::erase(bridges_, b); }

private:
    void enable();

    std::thread::id owner_;
    native::NativeLoop* loop_;
    atk::GlibPump pump_;
    std::unique_ptr<atk::BusStatus> status_;
    std::vector<LinuxBridge*> bridges_;
    bool enabled_ = false;
};

Session* session = nullptr;

class LinuxBridge final : public AccessibilityBridge {
public:
    explicit LinuxBridge(WindowAdapter& adapter) : adapter_(&adapter) {}
    ~LinuxBridge() override {
        if (session) session->remove(this);
    }
    bool active() const override { return window_ != nullptr; }
    void start() {
        if (!window_) window_ = std::make_unique<atk::AtkWindow>(*adapter_, window_title());
        if (application_root)
            g_signal_emit_by_name(application_root, "children-changed::add",
                                  gint(atk::application_windows().size() - 1), window_->frame());
    }

private:
    void title_changed() override {
        if (window_) window_->title_changed();
    }

    WindowAdapter* adapter_;
    std::unique_ptr<atk::AtkWindow> window_;
};

void Session::add(LinuxBridge* b) {
    bridges_.push_back(b);
    if (enabled_) b->start();
}

void Session::enable() {
    if (enabled_) return;
    enabled_ = true;
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = util_get_root;
    util->get_toolkit_name = util_toolkit_name;
    util->get_toolkit_version = util_toolkit_version;
    application_root = atk::make_application_object();
    for (LinuxBridge* b : bridges_) b->start();
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0)
        debug_log("accessibility: the ATK bridge did not start; screen readers will not see this window");
}

} // namespace

std::unique_ptr<AccessibilityBridge> attach_accessibility_bridge(WindowAdapter& adapter) {
    auto bridge = std::make_unique<LinuxBridge>(adapter);
    if (!atk::BusStatus::session_bus_configured()) return bridge;
    auto loop = native::NativeLoop::current();
    if (!loop) return bridge;
    if (!session) session = new Session(*loop.value());
    // One UI thread serves the bus; windows of another thread stay unseen.
    if (session->on_owner_thread()) session->add(bridge.get());
    return bridge;
}

} // namespace larkspur::ui
