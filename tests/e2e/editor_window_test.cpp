// The whole program opens its editor window: started on the dummy backend
// with a display, its window appears; the window's close request ends the
// program with exit code 0. Without a display it runs without editor.
//
// Linux: each run gets a display of its own (a private Xvfb), so that runs in
// parallel never see each other's windows. Windows (and Wine): all programs
// share one desktop, so the run holds the display lock and the window is the
// visible top-level window of the program's own process with the editor's
// title; it is sent WM_CLOSE.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/subprocess.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

namespace fs = std::filesystem;
using namespace larkspur;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Kelvar Larkspur Neo";

bool eventually(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

class EditorRun {
public:
    EditorRun() {
        dir_ =
            fs::temp_directory_path() / ("larkspur-e2e-editor-" + std::to_string(platform::monotonic_ns()));
        fs::create_directories(dir_);
    }
    ~EditorRun() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    test::EnvChanges env(const std::optional<std::string>& display) const {
        return {
            {"LOCALAPPDATA", dir_.string()},
            {"APPDATA", dir_.string()},
            {"TMPDIR", dir_.string()},
            {"TEMP", dir_.string()},
            {"TMP", dir_.string()},
            {"LARKSPUR_NEO_STOP_FILE", stop_file().string()},
            {"LARKSPUR_NEO_LOG_FILE", std::nullopt},
            {"JACK_DEFAULT_SERVER", "larkspur-e2e-no-server"},
            {"JACK_NO_START_SERVER", "1"},
            {"DISPLAY", display},
            {"KELVAR_NO_DROP", std::nullopt},
        };
    }
    fs::path stop_file() const { return dir_ / "stop"; }
    std::string session_log() const {
        auto text = platform::read_file(dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log");
        return text.ok() ? text.value() : std::string();
    }

private:
    fs::path dir_;
};

const fs::path& program() {
    static const fs::path p = test::built_program("larkspur_neo_standalone");
    return p;
}

#ifndef _WIN32

// A display of this test's own.
class PrivateDisplay {
public:
    PrivateDisplay() {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
            const int number = 200 + static_cast<int>((platform::monotonic_ns() / 1000 + attempt * 37) % 700);
            // Built by appending: GCC 12 at -O3 reports a false overlap (-Wrestrict)
            // inside an inlined `literal + std::string` here.
            const std::string digits = std::to_string(number);
            std::string name = ":";
            name += digits;
            std::string socket_name = "X";
            socket_name += digits;
            const fs::path socket = fs::path("/tmp/.X11-unix") / socket_name;
            if (fs::exists(socket)) continue;
            std::string error;
            server_ = test::ChildProcess::spawn(
                "/usr/bin/Xvfb", {name, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"}, {}, error);
            if (!server_) continue;
            if (eventually(5s, [&] { return fs::exists(socket) || server_->wait_for(0ms).has_value(); }) &&
                !server_->wait_for(0ms).has_value()) {
                for (int i = 0; i < 100 && !connection_; ++i) {
                    connection_ = XOpenDisplay(name.c_str());
                    if (!connection_) std::this_thread::sleep_for(20ms);
                }
                if (connection_) display_ = name;
            }
            if (!display_) server_.reset();
        }
    }
    ~PrivateDisplay() {
        if (connection_) XCloseDisplay(connection_);
    }
    const std::optional<std::string>& name() const { return display_; }

    // The program's top-level window, by its title.
    std::optional<Window> find_editor() {
        Window root = DefaultRootWindow(connection_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(connection_, root, &root, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(connection_, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name) == kTitle) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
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

private:
    std::unique_ptr<test::ChildProcess> server_;
    Display* connection_ = nullptr;
    std::optional<std::string> display_;
};

TEST(EditorWindowProgram, OpensItsWindowAndEndsWhenItIsClosed) {
    PrivateDisplay display;
    if (!display.name()) GTEST_SKIP() << "no Xvfb to give the program a display";
    EditorRun run;
    std::string error;
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy"}, run.env(display.name()), error);
    ASSERT_NE(child, nullptr) << error;

    std::optional<Window> window;
    ASSERT_TRUE(eventually(30s, [&] {
        window = display.find_editor();
        return window && display.viewable(*window);
    })) << child->stderr_text();
    EXPECT_EQ(child->stderr_text().find("No GUI available"), std::string::npos);
    EXPECT_EQ(display.size(*window), std::make_pair(1056, 709));
    EXPECT_FALSE(child->wait_for(300ms).has_value()) << "runs while its window is open";

    display.request_close(*window);
    const auto code = child->wait_for(10s);
    ASSERT_TRUE(code.has_value()) << "still running after its window was closed\n" << child->stderr_text();
    EXPECT_EQ(*code, 0) << child->stderr_text();
    const std::string log = run.session_log();
    EXPECT_NE(log.find(" editor: request"), std::string::npos) << log;
    EXPECT_NE(log.find(" editor: created"), std::string::npos) << log;
    EXPECT_LT(log.find(" editor: request"), log.find(" editor: created"));
}

TEST(EditorWindowProgram, TheDpiScaleScalesTheWindow) {
    PrivateDisplay display;
    if (!display.name()) GTEST_SKIP() << "no Xvfb to give the program a display";
    EditorRun run;
    std::string error;
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy", "--dpi-scale", "1.5"},
                                           run.env(display.name()), error);
    ASSERT_NE(child, nullptr) << error;
    std::optional<Window> window;
    ASSERT_TRUE(eventually(30s, [&] {
        window = display.find_editor();
        return window && display.viewable(*window);
    })) << child->stderr_text();
    EXPECT_EQ(display.size(*window), std::make_pair(1584, 1064));
    display.request_close(*window);
    const auto code = child->wait_for(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

TEST(EditorWindowProgram, WithoutADisplayItRunsWithoutEditor) {
    EditorRun run;
    std::string error;
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy"}, run.env(std::nullopt), error);
    ASSERT_NE(child, nullptr) << error;
    const std::string no_gui = "No GUI available for Kelvar Larkspur Neo, blocking indefinitely...";
    ASSERT_TRUE(eventually(30s, [&] { return child->stderr_text().find(no_gui) != std::string::npos; }))
        << child->stderr_text();
    std::ofstream(run.stop_file()) << "stop";
    const auto code = child->wait_for(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_NE(child->stderr_text().find("Failed to open editor: "), std::string::npos)
        << child->stderr_text();
}

#else

// The editor window of one process: another program on the desktop may show a
// window with the same title.
HWND find_editor(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(w, title, 64);
            if (owner != s->process || std::wstring(title) != L"Kelvar Larkspur Neo") return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(EditorWindowProgram, OpensItsWindowAndEndsWhenItIsClosed) {
    test::DisplayLock lock;
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    EditorRun run;
    std::string error;
    auto child =
        test::ChildProcess::spawn(program(), {"-b", "dummy"}, run.env(platform::get_env("DISPLAY")), error);
    ASSERT_NE(child, nullptr) << error;
    HWND window = nullptr;
    const bool appeared = eventually(30s, [&] {
        window = find_editor(DWORD(child->id()));
        return window != nullptr && IsWindowVisible(window);
    });
    if (!appeared && child->stderr_text().find("No GUI available") != std::string::npos) {
        std::ofstream(run.stop_file()) << "stop";
        child->wait_for(10s);
        GTEST_SKIP() << "no window station here: " << child->stderr_text();
    }
    ASSERT_TRUE(appeared) << child->stderr_text();
    EXPECT_FALSE(child->wait_for(300ms).has_value()) << "runs while its window is open";
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto code = child->wait_for(10s);
    ASSERT_TRUE(code.has_value()) << "still running after its window was closed\n" << child->stderr_text();
    EXPECT_EQ(*code, 0) << child->stderr_text();
    const std::string log = run.session_log();
    EXPECT_NE(log.find(" editor: request"), std::string::npos) << log;
    EXPECT_NE(log.find(" editor: created"), std::string::npos) << log;
}

#endif

} // namespace
