// The editor window for real on Windows (or Wine): shown, a drop target a
// moment later, closed by WM_CLOSE.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "editor_kit/window_hosting.h"
#include "platform/platform.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"
#include "tests/support/display_lock.h"
#include "tests/support/real_window.h"
#include "ui/editor/main_window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace std::chrono_literals;

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;

TEST(UiThreadWin32, TheWindowAppearsBecomesADropTargetAndWmCloseEndsTheWait) {
    // Skipped only where the run has no display; with one, a window that
    // does not open is a failure.
    if (!larkspur::test::test_display()) GTEST_SKIP() << "no test display (LARKSPUR_TEST_DISPLAY)";
    test::DisplayLock lock; // a shown window on the shared desktop
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    set_editor_window_factory(nullptr); // the real Win32 backend
    auto params = PluginParams::create();
    EditorKit kit{params, SidechainMeters::create()};
    auto context = std::make_shared<testing::FakeContext>(params);
    SpawnOptions base;
    base.presets_path = platform::temp_dir() / "uithread-win32-no-bank" / "presets.json";
    platform::set_env(kNoDropVariable, std::nullopt);

    EditorWindowRun run;
    Result<void> opened = run.open(kit, context, base);
    ASSERT_TRUE(opened.ok()) << opened.error();
    HWND window = nullptr;
    ASSERT_TRUE(on_ui([&] {
        for (std::uint64_t key = 1; key < 1000; ++key) {
            if (ui::MainWindowStrong w = find_window(key)) {
                if (auto h = editor_native_window(*w)) window = reinterpret_cast<HWND>(h->window);
            }
        }
    }));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(window) != FALSE; }, {}, 3000ms));
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Kelvar Larkspur Neo");
    // The drop helper registers it about 350 ms after the show: OLE marks the window.
    EXPECT_TRUE(
        eventually([&] { return GetPropW(window, L"OleDropTargetInterface") != nullptr; }, {}, 3000ms));

    EXPECT_FALSE(run.wait_for_close(ms(10)));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(run.wait_for_close(ms(3000)));
    EXPECT_TRUE(eventually([&] { return !IsWindow(window) || !IsWindowVisible(window); }, {}, 3000ms));
    run.close();
    EXPECT_TRUE(on_ui([] {}));
}

} // namespace
} // namespace larkspur::editor
#endif
