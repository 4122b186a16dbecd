// The editor's main window on a real window of this build's backend (X11 on
// Linux, Win32 under Wine), sized as the editor kit sizes it: the window
// manager is told its minimum size, the window shows what the offscreen
// picture shows, and a click on the preset name reaches its pointer area.
// Skipped when no test display is set.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/event_loop.h"
#include "ui/toolkit/item_position.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/item_renderer.h"
#include "ui/toolkit/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/window/window_adapter.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <cstdlib>
#endif

namespace larkspur::ui {
namespace {

using W = MainWindowItems;

void run_host(const std::string& command) {
#if defined(_WIN32)
    std::string quoted = "\"" + command + "\"";
    _spawnl(_P_WAIT, "/bin/sh", "sh", "-c", quoted.c_str(), nullptr);
#else
    int status = std::system(command.c_str());
    (void)status;
#endif
}

class MainWindowNative : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        lock_ = std::make_unique<test::DisplayLock>();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        set_window_adapter_factory(nullptr); // the platform's own
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window_ = made.value();
        adapter_ = window_->globals->existing_window_adapter();
        ASSERT_TRUE(adapter_);
        native_ = native::native_window_of(*adapter_);
        ASSERT_NE(native_, nullptr);
        auto loop = native::NativeLoop::current();
        ASSERT_TRUE(loop.ok()) << loop.error();
        loop_ = loop.value();
        // A title of its own, to find this window among others on the display.
        std::array<std::byte, 4> r;
        platform::random_bytes(r);
        title_ = "larkspur editor test " + std::to_string(std::to_integer<int>(r[0]) << 16 |
                                                          std::to_integer<int>(r[1]) << 8 |
                                                          std::to_integer<int>(r[2]));
        adapter_->set_title(title_);
        adapter_->set_size({1056, 709});
        adapter_->show();
        ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; })) << "the window never drew";
        pump_for(300);
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        adapter_.reset();
        window_.reset();
        lock_.reset();
    }
    template <class Done> bool pump_until(Done done, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        EventLoop& loop = EventLoop::current();
        while (true) {
            loop.run_pending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_->run_once(20);
        }
    }
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    RectF window_rect(std::uint32_t node) { return item_window_rect(window_.ref(), node); }

    std::unique_ptr<test::DisplayLock> lock_;
    std::string title_;
    MainWindowStrong window_;
    Rc<WindowAdapter> adapter_;
    native::NativeWindow* native_ = nullptr;
    native::NativeLoop* loop_ = nullptr;
};

#if !defined(_WIN32)
TEST_F(MainWindowNative, TheWindowManagerIsToldTheMinimumSize) {
    auto out = platform::temp_dir() /
               ("larkspur-editor-hints-" + std::to_string(adapter_->native_handle().window) + ".txt");
    run_host("xprop -id " + std::to_string(adapter_->native_handle().window) + " WM_NORMAL_HINTS > '" +
             out.string() + "'");
    auto text = platform::read_file(out);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_NE(text->find("minimum size: 1056 by 709"), std::string::npos) << *text;
}
#endif

TEST_F(MainWindowNative, ShowsWhatTheOffscreenPictureShows) {
    ASSERT_EQ(adapter_->size().width, 1056);
    ASSERT_EQ(adapter_->size().height, 709);
    paint::ImageTarget offscreen(1056, 709);
    render_item_tree(offscreen.painter(), window_.ref());
    const paint::Image& shown = native_->back_buffer();
    ASSERT_EQ(shown.width(), 1056);
    ASSERT_EQ(shown.height(), 709);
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
        Color a = shown.pixel(int(p.x), int(p.y)), b = offscreen.pixel(int(p.x), int(p.y));
        EXPECT_TRUE(std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2)
            << p.x << ", " << p.y;
    }
}

TEST_F(MainWindowNative, AClickOnThePresetNameReachesItsPointerArea) {
    int clicks = 0;
    window_->view.name_pointer.clicked.set_handler([&] { ++clicks; });
    RectF name = window_rect(node_of<&W::name_area>);
    paint::PointF o = native_->screen_origin();
    run_host("xdotool search --name '" + title_ + "' windowraise; xdotool mousemove " +
             std::to_string(int(o.x + name.x + name.width / 2)) + " " +
             std::to_string(int(o.y + name.y + name.height / 2)) + " click 1");
    EXPECT_TRUE(pump_until([&] { return clicks > 0; })) << "no click arrived";
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace larkspur::ui
