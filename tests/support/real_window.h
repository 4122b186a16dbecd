// A real window of this build's backend (X11 on Linux, Win32 under Wine) on
// the test display, for the tests that show one on the test's own thread:
// held under the display lock, titled with a number of its own so that the
// host's tools (xdotool, xprop) find it among the display's other windows,
// shown at its size and drawn once; its loop pumped by the test; the pointer
// and keys moved through the X server while the loop runs; and its pixels as
// the window system shows them. Skipped only when the run has no test display
// (LARKSPUR_TEST_DISPLAY); with one, a window that does not open fails.
//
// A fixture derives from it: its SetUp calls RealWindowTest::SetUp, returns
// when that skipped or failed, makes its root and calls show() with the
// root's adapter; its TearDown lets the root go after hide().
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/host_shell.h"
#include "tests/support/window_pixels.h"
#include "tests/support/xdo_input.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/window_adapter.h"
#include "ui/toolkit/window/native_window.h"

namespace larkspur::test {

// The display the run gives its real-window tests, decided before anything
// is opened: nullopt when there is none (the tests then skip).
inline std::optional<std::string> test_display() {
    auto d = platform::get_env("LARKSPUR_TEST_DISPLAY");
    if (!d || d->empty()) return std::nullopt;
    return d;
}

class RealWindowTest : public ::testing::Test {
protected:
    explicit RealWindowTest(std::string title_prefix) : title_prefix_(std::move(title_prefix)) {}

    void SetUp() override {
        if (!test_display()) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        lock_ = std::make_unique<DisplayLock>();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        ASSERT_TRUE(ui::ui_backend_ensure().ok());
        std::array<std::byte, 4> r;
        platform::random_bytes(r);
        title_ = title_prefix_ + " " +
                 std::to_string(std::to_integer<int>(r[0]) << 16 | std::to_integer<int>(r[1]) << 8 |
                                std::to_integer<int>(r[2]));
        pixels_ = std::make_unique<WindowPixels>();
        ASSERT_TRUE(pixels_->ok()) << pixels_->why();
        pixels_->reset_keyboard_focus();
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        adapter_.reset();
        lock_.reset();
    }

    // The window shown at `size` and drawn, then left to settle on the screen
    // (mapping, first exposure).
    void show(ui::Rc<ui::WindowAdapter> adapter, ui::paint::SizeF size) {
        adapter_ = std::move(adapter);
        ASSERT_TRUE(adapter_);
        native_ = ui::native::native_window_of(*adapter_);
        ASSERT_NE(native_, nullptr);
        auto loop = ui::native::NativeLoop::current();
        ASSERT_TRUE(loop.ok()) << loop.error();
        loop_ = loop.value();
        adapter_->set_size(size);
        adapter_->show();
        ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; })) << "the window never drew";
        pump_for(300);
    }

    template <class Done> bool pump_until(Done done, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        ui::EventLoop& loop = ui::EventLoop::current();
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
    // Until no frame has been drawn for quiet_ms: on a loaded machine the
    // show's own activation, focus and exposure can arrive well after the
    // first frame. False when the window never went quiet.
    bool settle(int quiet_ms, int limit_ms = 10000) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < limit) {
            const std::uint64_t before = native_->frames_rendered();
            pump_for(quiet_ms);
            if (native_->frames_rendered() == before) return true;
        }
        return false;
    }

    // Raises the window (`title`: another of the test's, by default this one)
    // and moves the pointer to its window point (x, y), then runs `then`
    // (xdotool words). The loop runs meanwhile, so that presses are handled
    // when they happen, not all at once afterwards.
    void pointer_at(float x, float y, const std::string& then, const std::string& title = {},
                    ui::native::NativeWindow* native = nullptr) {
        const ui::paint::PointF o = (native != nullptr ? native : native_)->screen_origin();
        const std::string command = "xdotool search --name '" + (title.empty() ? title_ : title) +
                                    "' windowraise; xdotool mousemove " + std::to_string(int(o.x + x)) + " " +
                                    std::to_string(int(o.y + y)) + " " + then;
        std::atomic<int> status{-2};
        std::thread driver([&] { status = run_host(command); });
        pump_until([&] { return status.load() != -2; }, 70000);
        driver.join();
        EXPECT_EQ(status.load(), 0) << command;
    }
    void click_at(float x, float y) { pointer_at(x, y, "click 1"); }
    // Keys through the X server (xdotool words), the loop running meanwhile.
    void keys(const std::string& words) {
        std::atomic<int> status{-2};
#if defined(_WIN32)
        // Before each typing: Wine's windows are the focus's last holders here.
        const std::string command = XdoInput::focus_to_pointer_command() + "; xdotool " + words;
#else
        const std::string command = "xdotool " + words;
#endif
        std::thread driver([&] { status = run_host(command); });
        pump_until([&] { return status.load() != -2; }, 70000);
        driver.join();
        EXPECT_EQ(status.load(), 0) << "xdotool " << words;
    }

    // The window's pixels as the window system shows them (all, or a part).
    ui::paint::Image shown() const {
        return pixels_->read(adapter_->native_handle());
    }
    ui::paint::Image shown(int x, int y, int width, int height) const {
        return pixels_->read(adapter_->native_handle(), x, y, width, height);
    }

    std::string title_prefix_;
    std::unique_ptr<DisplayLock> lock_;
    std::unique_ptr<WindowPixels> pixels_;
    std::string title_;
    ui::Rc<ui::WindowAdapter> adapter_;
    ui::native::NativeWindow* native_ = nullptr;
    ui::native::NativeLoop* loop_ = nullptr;
};

} // namespace larkspur::test
