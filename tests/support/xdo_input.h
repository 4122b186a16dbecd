// A user's pointer, wheel and keyboard through the X server (xdotool), on a
// given display or on the test process's own. Screen coordinates. Under Wine
// the Windows test program reaches the same X server through the host shell,
// and Wine's driver turns the events into the window's messages. A command
// that fails (xdotool's exit status) fails the test. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/host_shell.h"

namespace larkspur::test {

class XdoInput {
public:
    // nullopt: the display the test process has (Wine's, under Wine).
    explicit XdoInput(std::optional<std::string> display = std::nullopt) : display_(std::move(display)) {}

    static bool available() {
#if defined(_WIN32)
        // Wine does not hand a Unix program's exit status back: look for the file
        // through Wine's drive of the host's root instead.
        return std::filesystem::exists("Z:/usr/bin/xdotool");
#else
        return run_host("command -v xdotool >/dev/null 2>&1") == 0;
#endif
    }

    void move(int x, int y) {
        run("mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    void move_by(int dx, int dy) {
        run("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void press(int button = 1) {
        run("mousedown " + std::to_string(button));
    }
    void release(int button = 1) {
        run("mouseup " + std::to_string(button));
    }
    void click(int button = 1) {
        run("click " + std::to_string(button));
    }
    void double_click() {
        run("click --repeat 2 --delay 80 1");
    }
    // One wheel notch: forward (away from the user) or back.
    void wheel(bool forward) {
        click(forward ? 4 : 5);
    }
    void key(const std::string& name, int repeat = 1) {
        run("key --repeat " + std::to_string(repeat) + " --delay 40 " + name);
    }
    // Text in single quotes: the caller keeps quotes out of it.
    void type(const std::string& text) {
        run("type --delay 30 '" + text + "'");
    }

    // The shared test display never resets, so its keyboard focus outlives the
    // test that set it: a window given the focus and then destroyed with its
    // parent leaves it on no window, and typed keys go nowhere (Wine's windows
    // then take none, even once clicked). With the root window as the focus,
    // keys go to the window under the pointer again. A shell command line, for
    // callers that type through the host shell themselves.
    static std::string focus_to_pointer_command() {
        return "xdotool windowfocus $(xdotool search --maxdepth 0 --name '' | head -n1)";
    }
    void give_focus_to_pointer() {
        run_command((display_ ? "export DISPLAY=" + *display_ + "; " : std::string()) +
                    focus_to_pointer_command());
    }

private:
    // A step that did not happen is the test's failure, not a silent gap
    // in what the window was given.
    void run(const std::string& args) {
        std::string command;
        if (display_) command = "DISPLAY=" + *display_ + " ";
        run_command(command + "xdotool " + args);
    }
    static void run_command(const std::string& command) {
        const int status = run_host(command);
        if (status != 0) ADD_FAILURE() << command << ": exit status " << status;
    }
    std::optional<std::string> display_;
};

} // namespace larkspur::test
