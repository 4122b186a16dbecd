// A drag source as a file manager is on X11: it owns XdndSelection, follows
// XdndProxy, sends the enter, positions and drop of one whole drag and answers
// the conversion of its data. Linux only; header-only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The X headers come last: their macros clash with ours.
#include "tests/support/drag_outcome.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace larkspur::test {

// A server still taking down a connection that just closed may turn the next
// one away for a moment.
inline Display* open_display(const std::string& name) {
    // 50 tries, 10 ms apart, make about half a second of pauses before the caller gets null.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* d = XOpenDisplay(name.c_str())) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// Gives the first item of a 32-bit property, or 0 when it is missing or has another type or
// format; callers read 0 as "not set".
inline long window_property(Display* d, Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
        // to long and not to a 32-bit type.
        if (count == 1 && format == 32) value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

// A drag source as a file manager would be: owns XdndSelection, follows
// XdndProxy, and answers the conversion of its data.
class DragSource {
public:
    // On failure d_ stays null and no window is made; drag() uses both untested, so ok() has to be
    // asked first.
    explicit DragSource(const std::string& display) {
        d_ = open_display(display);
        if (d_ == nullptr) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    }
    ~DragSource() {
        if (d_ != nullptr) {
            XDestroyWindow(d_, window_);
            XCloseDisplay(d_);
        }
    }
    bool ok() const { return d_ != nullptr; }

    using Outcome = DragOutcome;

    // One whole drag onto `target`: enter, two positions at `pointer` (screen
    // coordinates), drop; the data is `payload` offered under `types`.
    Outcome drag(Window target, const std::vector<std::string>& types, const std::string& payload,
                 std::pair<int, int> pointer = {100, 100}) {
        Outcome out;
        const Atom selection = atom("XdndSelection");
        // Ownership comes before the first message, because the target may ask for the data as
        // soon as it has seen the enter.
        XSetSelectionOwner(d_, selection, window_, CurrentTime);
        Window dest = target;
        const auto proxy = static_cast<Window>(window_property(d_, target, "XdndProxy", XA_WINDOW));
        // A proxy counts only if its own XdndProxy names itself; otherwise the messages go
        // straight to the target.
        if (proxy != 0 && static_cast<Window>(window_property(d_, proxy, "XdndProxy", XA_WINDOW)) == proxy) {
            dest = proxy;
        }
        std::vector<Atom> type_atoms;
        for (const auto& t : types) type_atoms.push_back(atom(t.c_str()));
        // The protocol both sides speak: ours (5) or the target's, if older.
        const long aware = window_property(d_, target, "XdndAware", XA_ATOM);
        // The version sits in the top byte: a target at 4 gives 0x04000000, one at 6 or without
        // XdndAware gives 0x05000000. Bit 0 announces a type list, so four types at version 5 give
        // 0x05000001.
        long enter_flags = long(aware > 0 && aware < 5 ? aware : 5) << 24;
        if (type_atoms.size() > 3) {
            enter_flags |= 1;
            XChangeProperty(d_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(type_atoms.data()), int(type_atoms.size()));
        }
        long l[5] = {long(window_), enter_flags, 0, 0, 0};
        // The first three types travel in the message itself, even when the full list is on the
        // window; slots without a type stay 0.
        for (std::size_t i = 0; i < type_atoms.size() && i < 3; ++i) l[2 + i] = long(type_atoms[i]);
        send(dest, target, "XdndEnter", l);
        for (int i = 0; i < 2; ++i) {
            // The pointer is packed as x in the high and y in the low 16 bits: (100, 100) becomes
            // 0x640064.
            long p[5] = {long(window_), 0, long(pointer.first) << 16 | long(pointer.second), CurrentTime,
                         long(atom("XdndActionCopy"))};
            send(dest, target, "XdndPosition", p);
            // Each position waits for its own status, and the second answer overwrites the first.
            // Without any answer both status fields keep their initial values.
            if (auto status = wait_message("XdndStatus", nullptr, payload, types, out)) {
                out.status_seen = true;
                out.status_accept = (status->data.l[1] & 1) != 0;
            }
        }
        long drop[5] = {long(window_), 0, CurrentTime, 0, 0};
        // The drop goes out whatever the status said, and also when none came.
        send(dest, target, "XdndDrop", drop);
        // A target usually fetches the data between the drop and its finished message; those
        // requests are answered inside this wait.
        if (auto finished = wait_message("XdndFinished", nullptr, payload, types, out)) {
            out.finished_seen = true;
            out.finished_accept = (finished->data.l[1] & 1) != 0;
        }
        return out;
    }

private:
    Atom atom(const char* name) { return XInternAtom(d_, name, False); }

    // The event is delivered to dest, but its window field names target, so a proxy can tell which
    // window is meant. With an empty event mask the server sends it to the client that created
    // dest.
    void send(Window dest, Window target, const char* type, const long l[5]) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d_;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
        XSendEvent(d_, dest, False, NoEventMask, &e);
        XFlush(d_);
    }

    // Answers one request for the data. The property stays None, which means refused, unless the
    // wanted target is among the offered types; each type gets the same payload bytes.
    // data_requested is set for a refused request too.
    void answer(const XSelectionRequestEvent& r, const std::string& payload,
                const std::vector<std::string>& types, Outcome& out) {
        out.data_requested = true;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        for (const auto& t : types) {
            if (atom(t.c_str()) == r.target) {
                XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(payload.data()), int(payload.size()));
                reply.xselection.property = r.property;
            }
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    // Waits up to 3 s for one kind of client message and serves data requests meanwhile, since a
    // target may hold its answer back until it has the data. Other events are dropped: a late
    // XdndStatus is lost while XdndFinished is awaited. With two positions and one drop, a silent
    // target costs about 9 s.
    std::optional<XClientMessageEvent> wait_message(const char* type, void*, const std::string& payload,
                                                    const std::vector<std::string>& types, Outcome& out) {
        const Atom wanted = atom(type);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(d_) > 0) {
                XEvent e{};
                XNextEvent(d_, &e);
                if (e.type == SelectionRequest) {
                    answer(e.xselectionrequest, payload, types, out);
                } else if (e.type == ClientMessage && e.xclient.message_type == wanted) {
                    // Returns at once; events queued behind this one are left for the next wait.
                    return e.xclient;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    Display* d_ = nullptr;
    // Stands as the source in the first field of each message, owns the selection and carries
    // XdndTypeList.
    Window window_ = 0;
};

} // namespace larkspur::test
