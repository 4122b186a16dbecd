// A real window of this build's backend (X11 on Linux, Win32 under Wine) on
// the test display: it opens at its size and draws, a synthetic click reaches
// a pointer area, a key press reaches the focused key area, a close request
// reaches its handler, a post from another thread wakes the loop, and an idle
// window draws nothing; what it shows is read back from the window system.
// Skipped when no test display is set.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/host_shell.h"
#include "tests/support/real_window.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"

#include "ui/toolkit/window/native_window.h"

namespace larkspur::ui {
namespace {

constexpr Color background = Color::rgb(0x0B1020);
constexpr Color pointer_colour = Color::rgb(0x24DDF2);
constexpr Color key_colour = Color::rgb(0x9462EF);

// A window with a pointer area (left) and a key area (right), each over a
// coloured rectangle.
class TestWindow : public ComponentType<TestWindow> {
public:
    static constexpr bool is_root = true;
    static constexpr auto description =
        shape::window(shape::filled(shape::pointer()), shape::filled(shape::key()));
    static constexpr auto tree = make_item_tree<description>();
    WindowItem window;
    FilledRect pointer_box;
    PointerArea pointer;
    FilledRect key_box;
    KeyArea keys;
    static constexpr auto items() {
        return item_members(&TestWindow::window, &TestWindow::pointer_box, &TestWindow::pointer,
                            &TestWindow::key_box, &TestWindow::keys);
    }

    // Node order: 0 window; 1 pointer box, 2 key box; 3 pointer area; 4 key area.
    RectF item_geometry(std::uint32_t index) {
        switch (index) {
        case 0: return {0, 0, 320, 240};
        case 1: return {20, 20, 120, 80};
        case 2: return {180, 20, 120, 80};
        case 3:
        case 4: return {0, 0, 120, 80};
        default: return {};
        }
    }
    // The window may shrink to 200 x 150 and grow to 800 x 600.
    LayoutInfo layout_info(Orientation o) {
        LayoutInfo info;
        info.min = o == Orientation::horizontal ? 200 : 150;
        info.max = o == Orientation::horizontal ? 800 : 600;
        info.preferred = o == Orientation::horizontal ? 320 : 240;
        return info;
    }
    void init() {
        window.width.set(320);
        window.height.set(240);
        window.background.set(Brush(background));
        window.title.set("larkspur window test");
        pointer_box.background.set(Brush(pointer_colour));
        key_box.background.set(Brush(key_colour));
        pointer.mouse_cursor.set(CursorShape::pointing_hand);
    }
};

class WindowNativeTest : public test::RealWindowTest {
protected:
    WindowNativeTest() : RealWindowTest("larkspur window test") {}
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        root_ = make_root_component<TestWindow>();
        root_.as<TestWindow>().window.title.set(SharedText(title_));
        auto made = root_.as<TestWindow>().globals->window_adapter();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        show(made.value(), {320, 240});
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        root_.reset();
        RealWindowTest::TearDown();
    }

    TestWindow& window() { return root_.as<TestWindow>(); }

    ComponentRef root_;
};

TEST_F(WindowNativeTest, OpensAtItsSizeAndDraws) {
    EXPECT_EQ(adapter_->size().width, 320);
    EXPECT_EQ(adapter_->size().height, 240);
    // As the window system shows it.
    const paint::Image seen = shown();
    ASSERT_EQ(seen.width(), 320);
    ASSERT_EQ(seen.height(), 240);
    EXPECT_EQ(seen.pixel(5, 5), background);
    EXPECT_EQ(seen.pixel(60, 50), pointer_colour);
    EXPECT_EQ(seen.pixel(240, 50), key_colour);
    EXPECT_NE(adapter_->native_handle().window, 0u);
}

#if !defined(_WIN32)
TEST_F(WindowNativeTest, SizeLimitsOfTheRootReachTheWindowManager) {
    const auto hints = test::run_host_output("xprop -id " + std::to_string(adapter_->native_handle().window) +
                                             " WM_NORMAL_HINTS");
    ASSERT_EQ(hints.status, 0) << hints.text;
    EXPECT_NE(hints.text.find("minimum size: 200 by 150"), std::string::npos) << hints.text;
    EXPECT_NE(hints.text.find("maximum size: 800 by 600"), std::string::npos) << hints.text;
}

// The window settings are read again only after what they read changed: a
// title set long after the window settled still reaches the window, and
// rounds without a change leave it.
TEST_F(WindowNativeTest, ATitleSetAfterTheWindowSettledReachesIt) {
    const auto wm_name = [&] {
        return test::run_host_output("xprop -id " + std::to_string(adapter_->native_handle().window) +
                                     " WM_NAME")
            .text;
    };
    ASSERT_NE(wm_name().find(title_), std::string::npos);
    pump_for(200);
    const std::string later = title_ + " later";
    window().window.title.set(SharedText(later));
    pump_for(100);
    EXPECT_NE(wm_name().find(later), std::string::npos) << wm_name();
}

TEST_F(WindowNativeTest, TheWindowCarriesTheProgramsClass) {
    const auto wm_class =
        test::run_host_output("xprop -id " + std::to_string(adapter_->native_handle().window) + " WM_CLASS");
    ASSERT_EQ(wm_class.status, 0) << wm_class.text;
    EXPECT_NE(wm_class.text.find("\"ui_toolkit_tests\", \"Ui_toolkit_tests\""), std::string::npos)
        << wm_class.text;
}
#endif

TEST_F(WindowNativeTest, ClickReachesThePointerArea) {
    int clicks = 0;
    window().pointer.clicked.set_handler([&] { ++clicks; });
    click_at(60, 50);
    EXPECT_TRUE(pump_until([&] { return clicks > 0; })) << "no click arrived";
    EXPECT_EQ(clicks, 1);
}

// At the test display's default resolution (96 dpi under Wine) the system
// gives a scale of 1. A program's own scale wins over the system's: a window
// made under it has that many pixels per logical pixel, draws its content at
// that scale and reports input in logical pixels.
TEST_F(WindowNativeTest, ScaleFactorComesFromTheSystemAndAnOverrideWins) {
    EXPECT_EQ(adapter_->scale_factor(), 1.0f);
    adapter_->hide();

    struct Reset {
        ~Reset() { set_scale_factor_override(0); }
    } reset;
    set_scale_factor_override(2.0f);
    ComponentRef root = make_root_component<TestWindow>();
    TestWindow& scaled = root.as<TestWindow>();
    std::string title = title_ + " scaled";
    scaled.window.title.set(SharedText(title));
    auto made = scaled.globals->window_adapter();
    ASSERT_TRUE(made.ok()) << made.error().to_string();
    Rc<WindowAdapter> adapter = made.value();
    native::NativeWindow* native = native::native_window_of(*adapter);
    ASSERT_NE(native, nullptr);
    adapter->set_size({320, 240});
    adapter->show();
    ASSERT_TRUE(pump_until([&] { return native->frames_rendered() > 0; })) << "the window never drew";
    pump_for(300);

    EXPECT_EQ(adapter->scale_factor(), 2.0f);
    EXPECT_EQ(adapter->size().width, 320);
    EXPECT_EQ(adapter->size().height, 240);
    const paint::Image seen = pixels_->read(adapter->native_handle());
    ASSERT_EQ(seen.width(), 640);
    ASSERT_EQ(seen.height(), 480);
    EXPECT_EQ(seen.pixel(10, 10), background);
    EXPECT_EQ(seen.pixel(44, 44), pointer_colour); // logical (22, 22)
    EXPECT_EQ(seen.pixel(36, 36), background);     // logical (18, 18)
    EXPECT_EQ(seen.pixel(480, 100), key_colour);

    int clicks = 0;
    scaled.pointer.clicked.set_handler([&] { ++clicks; });
    pointer_at(120, 100, "click 1", title, native);
    EXPECT_TRUE(pump_until([&] { return clicks > 0; })) << "no click arrived";
    // Window pixel (120, 100) is logical (60, 50): 40 and 30 into the area.
    EXPECT_EQ(scaled.pointer.pressed_x.get(), 40);
    EXPECT_EQ(scaled.pointer.pressed_y.get(), 30);
    adapter->hide();
    root.reset();
}

TEST_F(WindowNativeTest, KeyPressReachesTheFocusedKeyArea) {
    std::string typed;
    window().keys.key_pressed.set_handler([&](const KeyEvent& e) {
        if (e.kind == KeyEventKind::press) typed += e.text;
        return EventResult::accept;
    });
    click_at(240, 50); // a press takes the focus
    ASSERT_TRUE(pump_until([&] { return window().keys.has_focus.get(); }))
        << "the key area never got the focus";
    keys("key a");
    EXPECT_TRUE(pump_until([&] { return typed == "a"; })) << "typed: \"" << typed << "\"";
}

TEST_F(WindowNativeTest, CloseRequestReachesItsHandler) {
    int requests = 0;
    adapter_->window().close_requested.set_handler([&] {
        ++requests;
        return false; // stay open
    });
    native_->post_close_request();
    EXPECT_TRUE(pump_until([&] { return requests > 0; }));
    EXPECT_TRUE(adapter_->is_visible());
}

TEST_F(WindowNativeTest, PostFromAnotherThreadWakesTheLoop) {
    EventLoop& loop = EventLoop::current();
    loop.run_pending();
    std::atomic<bool> ran{false};
    auto start = std::chrono::steady_clock::now();
    std::thread poster([&, proxy = loop.proxy()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(proxy.post([&] { ran = true; }));
    });
    // A long wait that only the post can end early.
    loop_->run_once(10000);
    auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    loop.run_pending();
    EXPECT_TRUE(ran.load());
    EXPECT_LT(waited, std::chrono::seconds(5));
}

// Posts that come while the loop is taking the last wake away: every later
// post must still wake it. A wake lost there left a loop with nothing else to
// wake it (no timer, no window events) asleep for good: a UI thread told to
// quit never ended, and its program waited for it.
TEST_F(WindowNativeTest, PostsWhileTheLoopWakesNeverLoseALaterWake) {
    EventLoop& loop = EventLoop::current();
    std::atomic<bool> flooding{true};
    std::atomic<int> ran{0};
    std::thread flood([&, proxy = loop.proxy()] {
        while (flooding.load()) (void)proxy.post([&] { ++ran; });
    });
    pump_for(1500);
    flooding.store(false);
    flood.join();
    loop.run_pending();
    ASSERT_GT(ran.load(), 1000) << "the flood hardly ran";

    std::atomic<bool> arrived{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&, proxy = loop.proxy()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(proxy.post([&] { arrived = true; }));
    });
    // A long wait that only the post can end early.
    loop_->run_once(10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    loop.run_pending();
    EXPECT_TRUE(arrived.load());
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the post did not wake the loop";
}

TEST_F(WindowNativeTest, IdleWindowDrawsNothingAndAChangeDrawsOnlyItsPart) {
    ASSERT_TRUE(settle(400)) << "the window never stopped drawing";
    const std::uint64_t idle_start = native_->frames_rendered();
    pump_for(300);
    EXPECT_EQ(native_->frames_rendered(), idle_start) << "an idle window drew";

    // Marks in the back buffer outside the key box: a frame that repaints more
    // than the changed part paints over them. The baseline is taken now, so a
    // stray frame above cannot stand in for the change's own.
    auto& pixels = const_cast<paint::Image&>(native_->back_buffer());
    const std::uint32_t mark = 0xFF123456u;
    const auto at = [&](int x, int y) -> std::uint32_t& {
        return pixels.data()[std::size_t(y) * std::size_t(pixels.width()) + std::size_t(x)];
    };
    at(60, 50) = mark;  // the pointer box
    at(5, 5) = mark;    // the window's background
    at(240, 50) = mark; // inside the key box: the change repaints it
    const std::uint64_t before_change = native_->frames_rendered();
    window().key_box.background.set(Brush(Color::rgb(0xE52ACB)));
    ASSERT_TRUE(pump_until([&] {
        return native_->frames_rendered() > before_change &&
               native_->back_buffer().pixel(240, 50) == Color::rgb(0xE52ACB);
    })) << "the change was never drawn";
    EXPECT_EQ(at(60, 50), mark) << "the change repainted the pointer box";
    EXPECT_EQ(at(5, 5), mark) << "the change repainted the background";
    EXPECT_TRUE(pump_until([&] { return shown(240, 50, 1, 1).pixel(0, 0) == Color::rgb(0xE52ACB); }))
        << "the change never reached the screen";
}

} // namespace
} // namespace larkspur::ui
