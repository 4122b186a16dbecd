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
#include "tests/support/program_run.h"
#include "tests/support/subprocess.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "tests/support/private_x_display.h"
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

const fs::path& program() {
    static const fs::path p = test::built_program("larkspur_neo_standalone");
    return p;
}

#ifndef _WIN32

TEST(EditorWindowProgram, OpensItsWindowAndEndsWhenItIsClosed) {
    if (!test::PrivateXDisplay::available()) GTEST_SKIP() << "no Xvfb to give the program a display";
    test::PrivateXDisplay display;
    ASSERT_TRUE(display.name()) << "the private X server did not come up";
    test::ProgramRun run("larkspur-e2e-editor");
    std::string error;
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy"}, run.env(display.name()), error);
    ASSERT_NE(child, nullptr) << error;

    std::optional<Window> window;
    ASSERT_TRUE(eventually(30s, [&] {
        window = display.find(kTitle);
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
    if (!test::PrivateXDisplay::available()) GTEST_SKIP() << "no Xvfb to give the program a display";
    test::PrivateXDisplay display;
    ASSERT_TRUE(display.name()) << "the private X server did not come up";
    test::ProgramRun run("larkspur-e2e-editor");
    std::string error;
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy", "--dpi-scale", "1.5"},
                                           run.env(display.name()), error);
    ASSERT_NE(child, nullptr) << error;
    std::optional<Window> window;
    ASSERT_TRUE(eventually(30s, [&] {
        window = display.find(kTitle);
        return window && display.viewable(*window);
    })) << child->stderr_text();
    EXPECT_EQ(display.size(*window), std::make_pair(1584, 1064));
    display.request_close(*window);
    const auto code = child->wait_for(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

TEST(EditorWindowProgram, WithoutADisplayItRunsWithoutEditor) {
    test::ProgramRun run("larkspur-e2e-editor");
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
    // Skipped only where the run has no display, decided before the program
    // starts; with one, a window that does not open is a failure.
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    test::DisplayLock lock;
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    test::ProgramRun run("larkspur-e2e-editor");
    std::string error;
    const test::EnvChanges env = run.env(platform::get_env("DISPLAY"));
    auto child = test::ChildProcess::spawn(program(), {"-b", "dummy"}, env, error);
    ASSERT_NE(child, nullptr) << error;
    HWND window = nullptr;
    const bool appeared = eventually(30s, [&] {
        window = find_editor(DWORD(child->id()));
        return window != nullptr && IsWindowVisible(window);
    });
    if (!appeared) {
        std::ofstream(run.stop_file()) << "stop";
        child->wait_for(10s);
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
