// A file manager's drag for the Windows build's tests. Wine's windows are X
// windows on the test display, but a Windows test program cannot be an X
// client; it runs this through the host shell instead:
//
//   xdnd_drop DISPLAY TITLE TYPE DATA
//
// drags DATA, offered as TYPE, onto the middle of the visible top-level
// window titled TITLE and prints what the window answered, as
// "status_seen=1 status_accept=1 data_requested=1 finished_seen=1 finished_accept=1".
// Exit status: 0 when the drag was made, 2 for bad arguments, 3 without the
// display or the window. Linux only.
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/xdnd_drag_source.h"

namespace {

// The window a window manager would show under this title: Wine names its
// top-level X window after the Win32 window's text.
std::optional<Window> visible_window_titled(Display* d, const std::string& title) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs{};
        char* name = nullptr;
        if (XGetWindowAttributes(d, children[i], &attrs) != 0 && attrs.map_state == IsViewable &&
            XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
        }
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DISPLAY TITLE TYPE DATA\n", argv[0]);
        return 2;
    }
    Display* d = larkspur::test::open_display(argv[1]);
    if (d == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 3;
    }
    const std::optional<Window> target = visible_window_titled(d, argv[2]);
    std::pair<int, int> middle{0, 0};
    if (target) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(d, *target, &attrs);
        Window child = 0;
        XTranslateCoordinates(d, *target, attrs.root, attrs.width / 2, attrs.height / 2, &middle.first,
                              &middle.second, &child);
    }
    XCloseDisplay(d);
    if (!target) {
        std::fprintf(stderr, "no visible window titled \"%s\"\n", argv[2]);
        return 3;
    }
    larkspur::test::DragSource source(argv[1]);
    if (!source.ok()) return 3;
    const auto out = source.drag(*target, {argv[3]}, argv[4], middle);
    std::printf("status_seen=%d status_accept=%d data_requested=%d finished_seen=%d finished_accept=%d\n",
                int(out.status_seen), int(out.status_accept), int(out.data_requested), int(out.finished_seen),
                int(out.finished_accept));
    return 0;
}
