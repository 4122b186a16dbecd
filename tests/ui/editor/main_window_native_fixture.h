// The editor's main window on a real window of this build's backend (X11 on
// Linux, Win32 under Wine), sized as the editor kit sizes it and shown under a
// title of its own, so that the host's tools (xdotool, xprop) find it among the
// display's other windows. Skips when no test display is set.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/host_shell.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui::test {

class MainWindowOnScreen : public ::testing::Test {
protected:
    explicit MainWindowOnScreen(std::string title_prefix) : title_prefix_(std::move(title_prefix)) {}

    void SetUp() override {
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        lock_ = std::make_unique<larkspur::test::DisplayLock>();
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
        std::array<std::byte, 4> r;
        platform::random_bytes(r);
        title_ = title_prefix_ + " " +
                 std::to_string(std::to_integer<int>(r[0]) << 16 | std::to_integer<int>(r[1]) << 8 |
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

    std::string title_prefix_;
    std::unique_ptr<larkspur::test::DisplayLock> lock_;
    std::string title_;
    MainWindowStrong window_;
    Rc<WindowAdapter> adapter_;
    native::NativeWindow* native_ = nullptr;
    native::NativeLoop* loop_ = nullptr;
};

} // namespace larkspur::ui::test
