// An X server of one test's own: Xvfb picks a free display number itself and
// reports it (-displayfd), so runs in parallel never race for a number. The
// test's own connection finds the program's window by its title and does to it
// what other clients and users do: ask it to close, destroy it, kill its
// connection, end the server. Linux only.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/subprocess.h"

namespace larkspur::test {

class PrivateXDisplay {
public:
    // Whether this machine can give a test a server of its own: decided
    // before one is started, so that a test skips only where there is none
    // and a server that is there but does not come up is a failure.
    static bool available() { return std::filesystem::exists(kServer); }

    PrivateXDisplay() {
        using namespace std::chrono_literals;
        if (!available()) return;
        std::string error;
        // -noreset: a server that resets when its last client leaves drops
        // a client connecting meanwhile (an xdotool run between two others).
        server_ = ChildProcess::spawn(
            kServer, {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"}, {},
            error);
        if (!server_) return;
        // The number arrives on standard output, once the server listens.
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::string number;
        while (std::chrono::steady_clock::now() < end && !server_->wait_for(0ms).has_value()) {
            const std::string out = server_->stdout_text();
            if (out.find('\n') != std::string::npos) {
                number = out.substr(0, out.find('\n'));
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (number.empty()) {
            server_.reset();
            return;
        }
        std::string name = ":";
        name += number;
        for (int i = 0; i < 100 && !connection_; ++i) {
            connection_ = XOpenDisplay(name.c_str());
            if (!connection_) std::this_thread::sleep_for(20ms);
        }
        if (connection_)
            name_ = name;
        else
            server_.reset();
    }
    ~PrivateXDisplay() { end_server(); }
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // ":N", or nullopt when no server came up.
    const std::optional<std::string>& name() const { return name_; }
    Display* connection() const { return connection_; }

    // A top-level window with this title (the last one in stacking order).
    std::optional<Window> find(const std::string& title) {
        Window root = DefaultRootWindow(connection_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(connection_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(connection_, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name) == title) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // A top-level window with this title, mapped.
    std::optional<Window> find_viewable(const std::string& title) {
        auto w = find(title);
        if (w && !viewable(*w)) w.reset();
        return w;
    }
    bool viewable(Window w) {
        XWindowAttributes attrs{};
        return XGetWindowAttributes(connection_, w, &attrs) != 0 && attrs.map_state == IsViewable;
    }
    std::pair<int, int> size(Window w) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(connection_, w, &attrs);
        return {attrs.width, attrs.height};
    }
    // The window's top-left corner on the screen.
    std::pair<int, int> origin(Window w) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(connection_, w, &attrs);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(connection_, w, attrs.root, 0, 0, &x, &y, &child);
        return {x, y};
    }
    // What a window manager's close button does.
    void request_close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(connection_, w, False, NoEventMask, &e);
        XFlush(connection_);
    }
    // What `xdotool windowclose` does.
    void destroy(Window w) {
        XDestroyWindow(connection_, w);
        XSync(connection_, False);
    }
    // What `xkill` does: the server drops the connection that made the window.
    void kill_client_of(Window w) {
        XKillClient(connection_, w);
        XSync(connection_, False);
    }
    // The server dies under every client.
    void end_server() {
        if (connection_) {
            XCloseDisplay(connection_);
            connection_ = nullptr;
        }
        if (server_) {
            server_->kill();
            (void)server_->wait_for(std::chrono::seconds(5));
            server_.reset();
        }
    }

private:
    static constexpr const char* kServer = "/usr/bin/Xvfb";
    std::unique_ptr<ChildProcess> server_;
    Display* connection_ = nullptr;
    std::optional<std::string> name_;
};

} // namespace larkspur::test
