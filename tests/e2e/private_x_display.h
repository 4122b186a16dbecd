// An X server of one test's own (Xvfb on a free display number), with a
// client connection for the test: it finds the program's window by its title
// and does to it what other clients and users do (destroy it, kill its
// connection, end the server). Linux only.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/e2e/misuse_run.h"
#include "tests/support/subprocess.h"

namespace larkspur::test {

class PrivateXDisplay {
public:
    PrivateXDisplay() {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;
        if (!fs::exists("/usr/bin/Xvfb")) return;
        for (int attempt = 0; attempt < 20 && !name_; ++attempt) {
            const int number = 200 + static_cast<int>((platform::monotonic_ns() / 1000 + attempt * 53) % 700);
            const std::string digits = std::to_string(number);
            std::string name = ":";
            name += digits;
            std::string socket_name = "X";
            socket_name += digits;
            const fs::path socket = fs::path("/tmp/.X11-unix") / socket_name;
            if (fs::exists(socket)) continue;
            std::string error;
            server_ = ChildProcess::spawn(
                "/usr/bin/Xvfb", {name, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"}, {}, error);
            if (!server_) continue;
            if (eventually(5s, [&] { return fs::exists(socket) || server_->wait_for(0ms).has_value(); }) &&
                !server_->wait_for(0ms).has_value()) {
                for (int i = 0; i < 100 && !connection_; ++i) {
                    connection_ = XOpenDisplay(name.c_str());
                    if (!connection_) std::this_thread::sleep_for(20ms);
                }
                if (connection_) name_ = name;
            }
            if (!name_) server_.reset();
        }
    }
    ~PrivateXDisplay() { end_server(); }
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    const std::optional<std::string>& name() const { return name_; }

    // A top-level window with this title, mapped.
    std::optional<Window> find_viewable(const std::string& title) {
        Window root = DefaultRootWindow(connection_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(connection_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(connection_, children[i], &name) != 0 && name != nullptr) {
                XWindowAttributes attrs{};
                if (std::string(name) == title &&
                    XGetWindowAttributes(connection_, children[i], &attrs) != 0 &&
                    attrs.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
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
    std::unique_ptr<ChildProcess> server_;
    Display* connection_ = nullptr;
    std::optional<std::string> name_;
};

} // namespace larkspur::test
