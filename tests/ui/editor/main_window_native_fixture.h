// The editor's main window on a real window of this build's backend (X11 on
// Linux, Win32 under Wine), sized as the editor kit sizes it and shown under a
// title of its own (tests/support/real_window.h: the pointer and keys through
// the X server, the pixels read back from the window system). Skips when no
// test display is set.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/real_window.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"

namespace larkspur::ui::test {

class MainWindowOnScreen : public larkspur::test::RealWindowTest {
protected:
    explicit MainWindowOnScreen(std::string title_prefix) : RealWindowTest(std::move(title_prefix)) {}

    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_window_adapter_factory(nullptr); // the platform's own
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window_ = made.value();
        Rc<WindowAdapter> adapter = window_->globals->existing_window_adapter();
        ASSERT_TRUE(adapter);
        adapter->set_title(title_);
        show(adapter, {1056, 709});
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        adapter_.reset();
        window_.reset();
        RealWindowTest::TearDown();
    }

    RectF window_rect(std::uint32_t node) { return item_window_rect(window_.ref(), node); }
    static paint::PointF middle(const RectF& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // The pointer at the window point p, then `then` (xdotool words).
    void at(paint::PointF p, const std::string& then) { pointer_at(p.x, p.y, then); }

    MainWindowStrong window_;
};

} // namespace larkspur::ui::test
