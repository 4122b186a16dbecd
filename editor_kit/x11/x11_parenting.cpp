// Window hosting on X11: the editor's top-level window becomes a child of the
// host's window, at (0, 0), filling its area. Runs on the UI thread with the
// connection of the editor window's own display.

#include "editor_kit/window_hosting.h"

// The X headers come last: their macros (None, Status, ...) clash with ours.
#include <X11/Xlib.h>

namespace larkspur::editor {
namespace {

class X11Parenting final : public NativeParenting {
public:
    explicit X11Parenting(Display* display) : display_(display) {}

    void make_child_of(NativeWindowId child, NativeWindowId parent) override {
        if (display_ == nullptr) return;
        XReparentWindow(display_, static_cast<Window>(child), static_cast<Window>(parent), 0, 0);
        XFlush(display_);
    }

    ClientSize client_size(NativeWindowId parent) override {
        if (display_ == nullptr) return {};
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned int w = 0;
        unsigned int h = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (XGetGeometry(display_, static_cast<Window>(parent), &root, &x, &y, &w, &h, &border, &depth) ==
            0) {
            return {};
        }
        return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    }

    void place(NativeWindowId child, std::int32_t width, std::int32_t height) override {
        if (display_ == nullptr) return;
        const auto w = static_cast<Window>(child);
        XMoveResizeWindow(display_, w, 0, 0, static_cast<unsigned int>(width),
                          static_cast<unsigned int>(height));
        XMapRaised(display_, w);
        XFlush(display_);
    }

    void show_and_focus(NativeWindowId child) override {
        if (display_ == nullptr) return;
        const auto w = static_cast<Window>(child);
        XMapRaised(display_, w);
        // Focus can only go to a viewable window; wait for the map to be done.
        XSync(display_, False);
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(display_, w, &attrs) != 0 && attrs.map_state == IsViewable) {
            XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        }
        XFlush(display_);
    }

private:
    Display* display_;
};

} // namespace

std::unique_ptr<NativeParenting> make_native_parenting(void* display) {
    return std::make_unique<X11Parenting>(static_cast<Display*>(display));
}

} // namespace larkspur::editor
