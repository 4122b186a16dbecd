/*
 * Joins the toolkit's view of an editor window to the operating system's parenting calls. The
 * MainWindow overload fetches the adapter, wraps it, builds the parenting from the native handle's
 * display and runs the interface-based sequence. Both paths read handles through one filter, so an
 * unusable handle ends the sequence before any system call.
 */
#include "editor_kit/window_hosting.h"

#include <fmt/format.h>

#include "editor_kit/editor_log.h"
#include "editor_kit/ui_thread.h"
#include "platform/fatal.h"

namespace larkspur::editor {

std::string format_handle(NativeWindowId handle) {
    return fmt::format("0x{:x}", handle);
}

void reparent_editor_window(HostedWindow& window, NativeWindowId parent, NativeParenting& os) {
    write_editor_log("reparent inicio parent=" + format_handle(parent));
    const std::optional<NativeWindowId> child = window.native_window();
    if (!child) {
        write_editor_log(kNoNativeWindowMessage);
        return;
    }
    write_editor_log("reparent child=" + format_handle(*child));
    // Comes before placing, since the (0, 0) in place is relative to the parent only once the
    // window is its child.
    os.make_child_of(*child, parent);
    const ClientSize client = os.client_size(parent);
    write_editor_log(fmt::format("reparent parent_client={}x{}", client.width, client.height));
    // An unreadable parent also reports 0x0; the window then keeps its size but is still shown and
    // focused.
    if (client.width > 0 && client.height > 0) {
        window.set_physical_size(client.width, client.height);
        os.place(*child, client.width, client.height);
    }
    os.show_and_focus(*child);
    write_editor_log("reparent ok");
}

std::optional<ui::NativeWindowHandle> platform_native_handle(const ui::WindowAdapter& adapter) {
#ifdef _WIN32
    constexpr auto kind = ui::NativeWindowHandle::Kind::win32;
#else
    constexpr auto kind = ui::NativeWindowHandle::Kind::x11;
#endif
    const ui::NativeWindowHandle handle = adapter.native_handle();
    if (handle.kind != kind || handle.window == 0) {
        return std::nullopt;
    }
    return handle;
}

std::optional<NativeWindowId> AdapterHostedWindow::native_window() {
    if (auto handle = platform_native_handle(adapter_)) {
        return handle->window;
    }
    return std::nullopt;
}

void AdapterHostedWindow::set_physical_size(std::int32_t width, std::int32_t height) {
    // A scale of zero or less counts as 1, which avoids dividing by zero. At scale 1.25, 1056x709
    // physical pixels become 844.8x567.2 logical ones.
    const float scale = adapter_.scale_factor() > 0.0f ? adapter_.scale_factor() : 1.0f;
    adapter_.set_size({static_cast<float>(width) / scale, static_cast<float>(height) / scale});
}

std::optional<ui::NativeWindowHandle> editor_native_window(ui::MainWindow& window) {
    ui::WindowAdapter* adapter = editor_window_adapter(window);
    if (adapter == nullptr) {
        return std::nullopt;
    }
    return platform_native_handle(*adapter);
}

void reparent_editor_window(ui::MainWindow& window, NativeWindowId parent) {
    ui::WindowAdapter* adapter = editor_window_adapter(window);
    if (adapter == nullptr) {
        // A constructed editor window always has its toolkit window.
        fatal("the editor window has no toolkit window");
    }
    AdapterHostedWindow hosted(*adapter);
    const auto handle = platform_native_handle(*adapter);
    // Without a handle the display is null; the sequence queries the window again and, still
    // finding none, returns before using os.
    std::unique_ptr<NativeParenting> os = make_native_parenting(handle ? handle->display : nullptr);
    reparent_editor_window(hosted, parent, *os);
}

} // namespace larkspur::editor
