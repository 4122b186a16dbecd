// Another program holding the X clipboard (the CLIPBOARD selection) on a
// display, on a connection of its own: it answers requests for its text with
// whatever bytes it was given (valid UTF-8 or not), when the test tells it to
// or, started in the background, as they come; or never, as a hung program
// does. Linux only; header-only.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace larkspur::test {

class X11ClipboardOwner {
public:
    // Takes the selection on `display` (":N"); ok() tells whether it did.
    X11ClipboardOwner(const std::string& display, std::string bytes) : bytes_(std::move(bytes)) {
        connection_ = XOpenDisplay(display.c_str());
        if (!connection_) return;
        window_ = XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(connection_, "CLIPBOARD", False);
        utf8_ = XInternAtom(connection_, "UTF8_STRING", False);
        targets_ = XInternAtom(connection_, "TARGETS", False);
        XSetSelectionOwner(connection_, clipboard_, window_, CurrentTime);
        XSync(connection_, False);
        owns_ = XGetSelectionOwner(connection_, clipboard_) == window_;
    }
    ~X11ClipboardOwner() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (connection_) XCloseDisplay(connection_);
    }
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    bool ok() const { return owns_; }
    // Requests seen so far (answered or not).
    int requests() const { return requests_; }

    // Waits up to `limit` for the next request and answers it (or, when
    // `answer` is false, only takes note of it). False when none came.
    bool serve_one(std::chrono::milliseconds limit, bool answer = true) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(connection_) > 0) {
                XEvent ev;
                XNextEvent(connection_, &ev);
                if (ev.type != SelectionRequest) continue;
                ++requests_;
                if (answer) reply(ev.xselectionrequest);
                return true;
            }
            pollfd fd{ConnectionNumber(connection_), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return false;
    }
    // Answers every request from now on, on a thread of its own.
    void serve_in_background() {
        server_ = std::thread([this] {
            while (!stop_) serve_one(std::chrono::milliseconds(50));
        });
    }

private:
    void reply(const XSelectionRequestEvent& request) {
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        answer.property = request.property != None ? request.property : request.target;
        if (request.target == targets_) {
            Atom offered[] = {targets_, utf8_};
            XChangeProperty(connection_, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 2);
        } else if (request.target == utf8_) {
            XChangeProperty(connection_, request.requestor, answer.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes_.data()), int(bytes_.size()));
        } else {
            answer.property = None;
        }
        XEvent ev{};
        ev.xselection = answer;
        XSendEvent(connection_, request.requestor, False, NoEventMask, &ev);
        XFlush(connection_);
    }

    Display* connection_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0, targets_ = 0;
    std::string bytes_;
    bool owns_ = false;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread server_;
};

} // namespace larkspur::test
