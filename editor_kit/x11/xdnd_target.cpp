// The X11 drop target: the XDND protocol (version 5) for "text/uri-list".
//
// The editor window belongs to the toolkit's connection, and drag sources
// send their client messages to whoever created the target window. So the
// target runs on a thread of its own with its own connection and an unmapped
// proxy window: the editor window carries XdndAware and XdndProxy (pointing
// at the proxy), and the source then talks to the proxy. The selection is
// converted onto the proxy too. Nothing here touches the toolkit's
// connection except the two properties, set on the UI thread at registration.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editor_kit/drop_target.h"
#include "editor_kit/x11/xdnd_session.h"

// The X headers come last: their macros (None, Status, ...) clash with ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace larkspur::editor {
namespace {

// How often the drop thread looks at its stop flag while idle when it has no
// wake pipe (the system refused one); with one it sleeps until it is told.
constexpr int kIdlePollMs = 100;
// How long a drop waits for the source to deliver the selection.
constexpr int kSelectionWaitMs = 2000;

// X errors on the drop threads' own connections (a source window that went
// away) are expected and ignored; every other error goes to the handler that
// was there before.
std::mutex g_displays_mutex;
std::set<Display*> g_own_displays;
// Never destroyed, so that the kept connections stay reachable to the end.
std::vector<Display*>* const g_lost_displays = new std::vector<Display*>();
XErrorHandler g_previous_handler = nullptr;
std::once_flag g_handler_once;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_displays_mutex);
        if (g_own_displays.count(display) != 0) {
            return 0;
        }
    }
    return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

// A lost connection must not end the process from the drop thread (Xlib's
// default calls exit()): the connection's exit handler ends the thread instead.
int ignore_io_error(Display*) {
    return 0;
}

// A server that is still taking down a connection that just closed may turn
// the next one away; a few more tries get through.
Display* open_display(const char* name) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* d = XOpenDisplay(name)) {
            return d;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

class XdndTarget {
public:
    // `ui_display` and `window` are the editor window's; called on the UI thread.
    static std::unique_ptr<XdndTarget> create(Display* ui_display, Window window, DropHandler handler) {
        std::call_once(g_handler_once, [] {
            g_previous_handler = XSetErrorHandler(on_x_error);
            XSetIOErrorHandler(ignore_io_error);
        });
        Display* own = open_display(DisplayString(ui_display));
        if (own == nullptr) {
            return nullptr;
        }
        {
            std::lock_guard lock(g_displays_mutex);
            g_own_displays.insert(own);
        }
        auto target = std::unique_ptr<XdndTarget>(new XdndTarget(own, window, std::move(handler)));
        target->advertise(ui_display);
        target->thread_ = std::thread([t = target.get()] { t->run(); });
        return target;
    }

    ~XdndTarget() {
        stop_.store(true);
        if (wake_write_ >= 0) {
            const char byte = 1;
            (void)!::write(wake_write_, &byte, 1);
        }
        if (thread_.joinable()) {
            // At exit the registry may go on this very thread, which cannot wait for itself.
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        {
            std::lock_guard lock(g_displays_mutex);
            g_own_displays.erase(display_);
            if (lost_.load()) {
                // Xlib leaves a connection that failed on the drop thread marked
                // as being read there: any call from another thread, closing it
                // included, would wait forever. It is kept, unused, instead.
                g_lost_displays->push_back(display_);
                close_wake_pipe();
                return;
            }
        }
        close_wake_pipe();
        XDestroyWindow(display_, proxy_);
        XCloseDisplay(display_);
    }

private:
    XdndTarget(Display* display, Window window, DropHandler handler)
        : display_(display), window_(window), handler_holder_(std::move(handler)),
          session_(handler_holder_, 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wake_read_ = fds[0];
            wake_write_ = fds[1];
        }
        XSetIOErrorExitHandler(
            display_, [](Display*, void* self) { static_cast<XdndTarget*>(self)->lost_.store(true); }, this);
        aware_ = atom("XdndAware");
        proxy_atom_ = atom("XdndProxy");
        enter_ = atom("XdndEnter");
        position_ = atom("XdndPosition");
        status_ = atom("XdndStatus");
        leave_ = atom("XdndLeave");
        drop_ = atom("XdndDrop");
        finished_ = atom("XdndFinished");
        selection_ = atom("XdndSelection");
        type_list_ = atom("XdndTypeList");
        action_copy_ = atom("XdndActionCopy");
        uri_list_ = atom("text/uri-list");
        incoming_ = atom("LARKSPUR_DROP_DATA");
        session_ = xdnd::XdndSession(handler_holder_, uri_list_);

        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        proxy_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent,
                               InputOnly, CopyFromParent, CWOverrideRedirect, &attrs);
        XSelectInput(display_, proxy_, PropertyChangeMask);
        // The target's thread ends with the window it serves.
        XSelectInput(display_, window_, StructureNotifyMask);
        const long version = xdnd::kVersion;
        XChangeProperty(display_, proxy_, aware_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        const long self = static_cast<long>(proxy_);
        XChangeProperty(display_, proxy_, proxy_atom_, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&self), 1);
        XSync(display_, False);
    }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    // The editor window names the proxy; on the toolkit's own connection.
    void advertise(Display* ui_display) {
        const Atom aware = XInternAtom(ui_display, "XdndAware", False);
        const Atom proxy = XInternAtom(ui_display, "XdndProxy", False);
        const long version = xdnd::kVersion;
        XChangeProperty(ui_display, window_, aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        const long p = static_cast<long>(proxy_);
        XChangeProperty(ui_display, window_, proxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&p), 1);
        XFlush(ui_display);
    }

    // Until the connection has something to read, the destructor wakes the
    // thread, or `timeout_ms` passed (-1: no limit); true when there is
    // something to read.
    bool wait_readable(int timeout_ms) {
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
        const nfds_t count = wake_read_ >= 0 ? 2 : 1;
        if (count == 1 && timeout_ms < 0) timeout_ms = kIdlePollMs;
        return ::poll(fds, count, timeout_ms) > 0 && (fds[0].revents & POLLIN) != 0;
    }

    void close_wake_pipe() {
        for (int* fd : {&wake_read_, &wake_write_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    void run() {
        while (!stop_.load()) {
            if (lost_.load()) {
                // The server is gone: the window is as good as destroyed.
                ended_.store(true);
                return;
            }
            if (XPending(display_) == 0) {
                if (!lost_.load()) wait_readable(-1);
                continue;
            }
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == ClientMessage) {
                on_client_message(event.xclient);
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
                ended_.store(true);
                return;
            }
        }
    }

public:
    // The window it served is gone (its thread has ended).
    bool ended() const { return ended_.load(); }

private:
    std::vector<xdnd::Atom> offered_types(const XClientMessageEvent& m) {
        std::vector<xdnd::Atom> types;
        const auto source = static_cast<Window>(m.data.l[0]);
        if ((m.data.l[1] & 1) == 0) {
            for (int i = 2; i <= 4; ++i) {
                if (m.data.l[i] != 0) types.push_back(static_cast<xdnd::Atom>(m.data.l[i]));
            }
            return types;
        }
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, source, type_list_, 0, 1024, False, XA_ATOM, &actual, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32) {
                const auto* atoms = reinterpret_cast<const long*>(data);
                for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<xdnd::Atom>(atoms[i]));
            }
            XFree(data);
        }
        return types;
    }

    void send_to_source(Window source, Atom type, long l1, long l2, long l3, long l4) {
        XEvent reply{};
        reply.xclient.type = ClientMessage;
        reply.xclient.display = display_;
        reply.xclient.window = source;
        reply.xclient.message_type = type;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(window_);
        reply.xclient.data.l[1] = l1;
        reply.xclient.data.l[2] = l2;
        reply.xclient.data.l[3] = l3;
        reply.xclient.data.l[4] = l4;
        XSendEvent(display_, source, False, NoEventMask, &reply);
        XFlush(display_);
    }

    void on_client_message(const XClientMessageEvent& m) {
        if (m.format != 32) return;
        const auto source = static_cast<xdnd::WindowId>(static_cast<unsigned long>(m.data.l[0]));
        if (m.message_type == enter_) {
            const int version = static_cast<int>((static_cast<unsigned long>(m.data.l[1]) >> 24) & 0xff);
            const std::vector<xdnd::Atom> types = offered_types(m);
            session_.enter(source, version, types);
        } else if (m.message_type == position_) {
            const bool accept = session_.position(source);
            // Bit 1: keep sending positions; the whole window takes drops.
            send_to_source(static_cast<Window>(source), status_, (accept ? 1 : 0) | 2, 0, 0,
                           accept ? static_cast<long>(action_copy_) : 0);
        } else if (m.message_type == leave_) {
            session_.leave(source);
        } else if (m.message_type == drop_) {
            switch (session_.drop(source)) {
            case xdnd::XdndSession::DropStep::ignore: break;
            case xdnd::XdndSession::DropStep::finish_refused:
                send_to_source(static_cast<Window>(source), finished_, 0, 0, 0, 0);
                break;
            case xdnd::XdndSession::DropStep::request_selection: {
                const auto time = static_cast<Time>(static_cast<unsigned long>(m.data.l[2]));
                const bool accepted = session_.selection_arrived(convert_selection(time));
                send_to_source(static_cast<Window>(source), finished_, accepted ? 1 : 0,
                               accepted ? static_cast<long>(action_copy_) : 0, 0, 0);
                break;
            }
            }
        }
    }

    // The source's data as text/uri-list; nullopt when it does not come.
    std::optional<std::string> convert_selection(Time time) {
        XDeleteProperty(display_, proxy_, incoming_);
        XConvertSelection(display_, selection_, uri_list_, incoming_, proxy_, time);
        XFlush(display_);
        int waited = 0;
        for (;;) {
            XEvent event{};
            if (XCheckTypedWindowEvent(display_, proxy_, SelectionNotify, &event)) {
                if (event.xselection.property == None) return std::nullopt;
                return read_incoming();
            }
            if (waited >= kSelectionWaitMs || stop_.load()) return std::nullopt;
            wait_readable(20);
            waited += 20;
        }
    }

    std::optional<std::string> read_incoming() {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // 1 MiB of text (the length is in 32-bit units) is plenty for a file list.
        if (XGetWindowProperty(display_, proxy_, incoming_, 0, 262144, True, AnyPropertyType, &actual,
                               &format, &count, &after, &data) != Success) {
            return std::nullopt;
        }
        std::optional<std::string> out;
        if (data != nullptr && format == 8 && actual != atom("INCR")) {
            out = std::string(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return out;
    }

    Display* display_;
    Window window_;
    Window proxy_ = 0;
    DropHandler handler_holder_;
    xdnd::XdndSession session_;
    std::atomic<bool> stop_{false};
    int wake_read_ = -1, wake_write_ = -1; // the destructor's word to the thread
    std::atomic<bool> ended_{false};
    std::atomic<bool> lost_{false}; // the connection to the server
    std::thread thread_;
    Atom aware_ = 0, proxy_atom_ = 0, enter_ = 0, position_ = 0, status_ = 0, leave_ = 0, drop_ = 0,
         finished_ = 0, selection_ = 0, type_list_ = 0, action_copy_ = 0, uri_list_ = 0, incoming_ = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::uintptr_t, std::unique_ptr<XdndTarget>> targets;
};

Registry& registry() {
    static Registry r;
    return r;
}

// A registered window carries this mark; window ids are reused once a window
// is gone, and its properties go with it.
constexpr const char* kRegisteredMark = "LARKSPUR_DROP_TARGET";

bool marked(Display* d, Window w) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom mark = XInternAtom(d, kRegisteredMark, False);
    const bool found = XGetWindowProperty(d, w, mark, 0, 1, False, XA_CARDINAL, &actual, &format, &count,
                                          &after, &data) == Success &&
                       actual == XA_CARDINAL;
    if (data != nullptr) XFree(data);
    return found;
}

void mark(Display* d, Window w) {
    const long one = 1;
    XChangeProperty(d, w, XInternAtom(d, kRegisteredMark, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&one), 1);
    XFlush(d);
}

} // namespace

bool register_drop_target(const ui::NativeWindowHandle& window, DropHandler handler,
                          const DropSwitches& switches) {
    if (window.kind != ui::NativeWindowHandle::Kind::x11 || window.window == 0 || window.display == nullptr) {
        return false;
    }
    auto* display = static_cast<Display*>(window.display);
    const auto id = static_cast<Window>(window.window);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (marked(display, id)) {
        return false; // a window is registered once
    }
    mark(display, id);
    std::vector<std::unique_ptr<XdndTarget>> stale;
    for (auto it = r.targets.begin(); it != r.targets.end();) {
        // Of windows that are gone (one may be this id, come back for a new window).
        if (it->second->ended() || it->first == window.window) {
            stale.push_back(std::move(it->second));
            it = r.targets.erase(it);
        } else {
            ++it;
        }
    }
    if (switches.no_ole) {
        return true; // the window gets no drag-and-drop protocol
    }
    if (auto target = XdndTarget::create(display, id, std::move(handler))) {
        r.targets.emplace(window.window, std::move(target));
    }
    return true;
}

void shutdown_drop_targets() {
    std::map<std::uintptr_t, std::unique_ptr<XdndTarget>> targets;
    {
        std::lock_guard lock(registry().mutex);
        targets.swap(registry().targets);
    }
    targets.clear();
}

} // namespace larkspur::editor
