// The editor's main window on a real window of this build's backend (X11 on
// Linux, Win32 under Wine), sized as the editor kit sizes it: the window
// manager is told its minimum size, the window shows what the offscreen
// picture shows (read back from the window system), a click on the preset
// name reaches its pointer area, and an idle window draws nothing. Skipped
// when no test display is set.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/support/host_shell.h"
#include "tests/ui/editor/main_window_native_fixture.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace larkspur::ui {
namespace {

using W = MainWindowItems;
using larkspur::test::run_host_output;

class MainWindowNative : public test::MainWindowOnScreen {
protected:
    MainWindowNative() : MainWindowOnScreen("larkspur editor test") {}
};

#if !defined(_WIN32)
TEST_F(MainWindowNative, TheWindowManagerIsToldTheMinimumSize) {
    const auto hints =
        run_host_output("xprop -id " + std::to_string(adapter_->native_handle().window) + " WM_NORMAL_HINTS");
    ASSERT_EQ(hints.status, 0) << hints.text;
    EXPECT_NE(hints.text.find("minimum size: 1056 by 709"), std::string::npos) << hints.text;
}
#endif

// Under the host's DPI factor 1.2 the window opens at 1267 x 851 and the
// design is drawn at 0.96: the window system's minimum is that scaled design
// (1267.2 x 850.56 to whole pixels), not the design at 0.8, so the user cannot
// shrink the window over the design.
TEST_F(MainWindowNative, AtTheHostsScaleTheMinimumIsTheScaledDesign) {
    window_->ui_scale.set(0.96f);
    adapter_->set_size({1056 * 1.2f, 709 * 1.2f});
    pump_for(300);
    ASSERT_EQ(adapter_->size().width, 1267);
    ASSERT_EQ(adapter_->size().height, 851);
#if defined(_WIN32)
    const HWND hwnd = reinterpret_cast<HWND>(adapter_->native_handle().window);
    const DWORD style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD ex_style = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    RECT outer{0, 0, 1267, 851};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, outer.right - outer.left);
    EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);
    // A resize below it, as a drag of the frame asks, stops at it.
    SetWindowPos(hwnd, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump_for(100);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 1267);
    EXPECT_EQ(client.bottom - client.top, 851);
#else
    const auto hints =
        run_host_output("xprop -id " + std::to_string(adapter_->native_handle().window) + " WM_NORMAL_HINTS");
    ASSERT_EQ(hints.status, 0) << hints.text;
    EXPECT_NE(hints.text.find("minimum size: 1267 by 851"), std::string::npos) << hints.text;
#endif
}

TEST_F(MainWindowNative, ShowsWhatTheOffscreenPictureShows) {
    ASSERT_EQ(adapter_->size().width, 1056);
    ASSERT_EQ(adapter_->size().height, 709);
    paint::ImageTarget offscreen(1056, 709);
    render_item_tree(offscreen.painter(), window_.ref());
    // As the window system shows it.
    const paint::Image seen = shown();
    ASSERT_EQ(seen.width(), 1056);
    ASSERT_EQ(seen.height(), 709);
    RectF dial = window_rect(node_of<&W::time_knob, &KnobCell<TimeKnob>::dial>);
    RectF bar = window_rect(node_of<&W::navigator>);
    RectF panel = window_rect(node_of<&W::motion_panel>);
    const paint::PointF probes[] = {
        {dial.x + dial.width / 2, dial.y + dial.height * 0.75f},
        {bar.x + 3, bar.y + bar.height / 2},
        {panel.x + 6, panel.y + 8},
        {panel.x + 6, panel.y + panel.height - 8},
        {3, 3},
    };
    for (const paint::PointF& p : probes) {
        Color a = seen.pixel(int(p.x), int(p.y)), b = offscreen.pixel(int(p.x), int(p.y));
        EXPECT_TRUE(std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2)
            << p.x << ", " << p.y;
    }
}

TEST_F(MainWindowNative, AClickOnThePresetNameReachesItsPointerArea) {
    int clicks = 0;
    window_->view.name_pointer.clicked.set_handler([&] { ++clicks; });
    at(middle(window_rect(node_of<&W::name_area>)), "click 1");
    EXPECT_TRUE(pump_until([&] { return clicks > 0; })) << "no click arrived";
    EXPECT_EQ(clicks, 1);
}

// What the glue's timer handlers do when nothing has changed: the same status,
// the same reduction, every automation flag still off. The window must not
// draw for it; a frame per tick would cost a core under GDI+.
TEST_F(MainWindowNative, AnIdleWindowDrawsNoFrameWhileBothTimersWriteWhatItShows) {
    int status_ticks = 0, automation_ticks = 0;
    window_->refresh_status.set_handler([&] {
        ++status_ticks;
        window_->sidechain_status.set_text(SharedText(window_->sidechain_status.get().str()));
        window_->gain_reduction.set_float(window_->gain_reduction.get());
    });
    window_->refresh_automation.set_handler([&] {
        ++automation_ticks;
#define LARKSPUR_X(id, type, initial, flag) window_->id##_automated.set(false);
        LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    });
    pump_for(300); // whatever the handlers' first writes settle
    const std::uint64_t frames = native_->frames_rendered();
    const int status_before = status_ticks, automation_before = automation_ticks;
    pump_for(2000);
    EXPECT_GE(status_ticks - status_before, 10) << "the status timer did not run";
    EXPECT_GE(automation_ticks - automation_before, 30) << "the automation timer did not run";
    EXPECT_EQ(native_->frames_rendered(), frames) << "an idle window drew";
}

} // namespace
} // namespace larkspur::ui
