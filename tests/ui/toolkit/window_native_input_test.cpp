// Pointer input on a real window of this build's backend (X11 on Linux, Win32
// under Wine), driven through the X server with xdotool: a double click is
// recognised from the backend's plain presses, a key area behind the pointer
// area that takes a press gets no focus, and (Win32) a press whose capture
// another window takes is cancelled. Skipped when no test display is set.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/host_shell.h"
#include "tests/support/real_window.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/x11_clipboard_owner.h"
#endif

namespace larkspur::ui {
namespace {

// A knob-like pair: a key area and, in front of it, the pointer area that
// takes its presses; beside it a plain key area that a press focuses; below
// them a preset name field.
struct KnobWindow final : ComponentType<KnobWindow> {
    static constexpr bool is_root = true;
    WindowItem window;
    FilledRect knob_box;
    KeyArea knob_keys;
    PointerArea knob_pad;
    FilledRect field_box;
    KeyArea field_keys;
    TextField name;
    static constexpr auto tree = make_item_tree<item(item(item(), item()), item(item()), item())>();
    static constexpr auto items() {
        return item_members(&KnobWindow::window, &KnobWindow::knob_box, &KnobWindow::knob_keys,
                            &KnobWindow::knob_pad, &KnobWindow::field_box, &KnobWindow::field_keys,
                            &KnobWindow::name);
    }
    // Nodes: 0 window; 1 knob box, 2 field box, 3 name; 4 knob keys, 5 knob pad; 6 field keys.
    static constexpr std::array<RectF, 7> geometry{
        RectF{0, 0, 320, 240}, RectF{20, 20, 120, 80}, RectF{180, 20, 120, 80}, RectF{20, 130, 200, 24},
        RectF{0, 0, 120, 80},  RectF{0, 0, 120, 80},   RectF{0, 0, 120, 80}};
    void init() {
        window.width.set(320);
        window.height.set(240);
        window.background.set(Brush(Color::rgb(0x0B1020)));
        knob_box.background.set(Brush(Color::rgb(0x24DDF2)));
        field_box.background.set(Brush(Color::rgb(0x9462EF)));
    }
};

class WindowNativeInputTest : public test::RealWindowTest {
protected:
    WindowNativeInputTest() : RealWindowTest("larkspur input test") {}
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        root_ = make_root_component<KnobWindow>();
        window().window.title.set(SharedText(title_));
        auto made = window().globals->window_adapter();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        show(made.value(), {320, 240});
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        root_.reset();
        RealWindowTest::TearDown();
    }

    KnobWindow& window() { return root_.as<KnobWindow>(); }

    ComponentRef root_;
};

TEST_F(WindowNativeInputTest, DoubleClickArrivesBeforeTheUpThatCompletesIt) {
    std::vector<std::string> seen;
    PointerArea& pad = window().knob_pad;
    pad.pointer_event.set_handler([&](const PointerEvent& e) {
        if (e.kind == PointerEventKind::press) seen.push_back("down");
        if (e.kind == PointerEventKind::release) seen.push_back("up");
    });
    pad.double_clicked.set_handler([&] { seen.push_back("double"); });
    pointer_at(60, 50, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(pump_until([&] { return seen.size() >= 5; })) << seen.size() << " events";
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "down", "double", "up"}));

    // Two clicks far apart in time are two single clicks.
    seen.clear();
    pointer_at(60, 50, "click 1 sleep 0.6 click 1");
    EXPECT_TRUE(pump_until([&] { return seen.size() >= 4; }));
    pump_for(100);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "down", "up"}));
}

// The window handles the second press long after the first (a slow frame
// came between them, here a handler that takes 700 ms): the presses came 80 ms
// apart, so it is still a double click.
TEST_F(WindowNativeInputTest, ADoubleClickHandledLateIsStillOne) {
    std::vector<std::string> seen;
    PointerArea& pad = window().knob_pad;
    pad.pointer_event.set_handler([&](const PointerEvent& e) {
        if (e.kind == PointerEventKind::press) {
            seen.push_back("down");
            if (seen.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        if (e.kind == PointerEventKind::release) seen.push_back("up");
    });
    pad.double_clicked.set_handler([&] { seen.push_back("double"); });
    pointer_at(60, 50, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(pump_until([&] { return seen.size() >= 5; })) << seen.size() << " events";
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "down", "double", "up"}));
}

// Presses, a drag and releases over an area that draws nothing change nothing
// on the screen, so no frame is drawn: the window's own redraw request is no
// "draw everything" (which, at the cost of a whole frame per event, held
// input back on a slow painter).
TEST_F(WindowNativeInputTest, InputThatChangesNothingDrawsNoFrame) {
    int clicks = 0;
    window().knob_pad.clicked.set_handler([&] { ++clicks; });
    pointer_at(60, 50, "click 1");
    ASSERT_TRUE(pump_until([&] { return clicks == 1; })) << "the click never arrived";
    pump_for(300);
    const std::uint64_t frames = native_->frames_rendered();
    pointer_at(60, 50,
               "mousedown 1 mousemove_relative -- 0 -20 mousemove_relative -- 0 -10 mouseup 1 click 1");
    ASSERT_TRUE(pump_until([&] { return clicks == 3; })) << "the clicks never arrived";
    pump_for(300);
    EXPECT_EQ(native_->frames_rendered(), frames);
}

TEST_F(WindowNativeInputTest, KeyAreaBehindThePressedPointerAreaTakesNoFocus) {
    int clicks = 0;
    window().knob_pad.clicked.set_handler([&] { ++clicks; });
    pointer_at(240, 50, "click 1"); // the plain key area: a press focuses it
    ASSERT_TRUE(pump_until([&] { return window().field_keys.has_focus.get(); }));
    pointer_at(60, 50, "click 1");
    ASSERT_TRUE(pump_until([&] { return clicks == 1; })) << "the click never arrived";
    EXPECT_FALSE(window().knob_keys.has_focus.get());
    EXPECT_TRUE(window().field_keys.has_focus.get());
}

TEST_F(WindowNativeInputTest, ClipboardRoundTripBetweenTwoWindows) {
    // A second real window of this thread, with its own name field.
    ComponentRef other = make_root_component<KnobWindow>();
    auto made = other.as<KnobWindow>().globals->window_adapter();
    ASSERT_TRUE(made.ok()) << made.error().to_string();
    Rc<WindowAdapter> other_adapter = made.value();
    other_adapter->show();
    const Modifiers control{false, true};
    auto key = [](WindowAdapter& a, Key k, std::string text, Modifiers m) {
        a.window().dispatch_key({KeyEventKind::press, k, std::move(text), m, false});
        a.window().dispatch_key({KeyEventKind::release, k, {}, m, false});
    };
    // Copy the whole name in this window...
    window().name.text.set("Dark Hall");
    adapter_->window().set_focus_item({root_.downgrade(), 3});
    key(*adapter_, Key::character, "a", control);
    key(*adapter_, Key::character, "c", control);
    // ...and paste it into the other: through the system's clipboard (X11: the
    // CLIPBOARD selection, which this window now owns and serves).
    TextField& pasted = other.as<KnobWindow>().name;
    other_adapter->window().set_focus_item({other.downgrade(), 3});
    key(*other_adapter, Key::character, "v", control);
    EXPECT_EQ(pasted.text.get(), "Dark Hall");
    // Cut there, paste back here in place of a selection.
    key(*other_adapter, Key::character, "a", control);
    key(*other_adapter, Key::character, "x", control);
    EXPECT_EQ(pasted.text.get(), "");
    window().name.text.set("Init Echo");
    key(*adapter_, Key::character, "a", control);
    key(*adapter_, Key::character, "v", control);
    EXPECT_EQ(window().name.text.get(), "Dark Hall");
    EXPECT_EQ(adapter_->clipboard_text(), "Dark Hall");
    other_adapter->hide();
    other.reset();
    other_adapter.reset();
}

TEST_F(WindowNativeInputTest, AFramelessWindowLosesTheSystemFrame) {
    window().window.frameless.set(true);
    pump_for(100);
    EXPECT_EQ(adapter_->size().width, 320) << "the content keeps its size";
    EXPECT_EQ(adapter_->size().height, 240);
#if defined(_WIN32)
    HWND hwnd = reinterpret_cast<HWND>(adapter_->native_handle().window);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 320);
    window().window.frameless.set(false);
    pump_for(100);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
#else
    auto* display = static_cast<Display*>(adapter_->native_handle().display);
    Window id = Window(adapter_->native_handle().window);
    auto decorations = [&]() -> long {
        Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long result = -1;
        if (motif != None &&
            XGetWindowProperty(display, id, motif, 0, 5, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32 && count == 5)
            result = reinterpret_cast<long*>(data)[2];
        if (data) XFree(data);
        return result;
    };
    EXPECT_EQ(decorations(), 0);
    window().window.frameless.set(false);
    pump_for(100);
    EXPECT_EQ(decorations(), 1);
#endif
}

// The window item's icon (a path) reaches the window manager or the task bar
// drawn at the usual sizes; clearing it gives the system's back.
TEST_F(WindowNativeInputTest, TheWindowIconReachesTheSystem) {
    // A filled square in the left half of the icon, the right half empty.
    window().window.icon.set("M0 0 H10 V20 H0 Z M20 0 H20.01 V20 H20 Z");
    window().window.icon_color.set(Color::rgb(0xE52ACB));
    pump_for(100);
#if defined(_WIN32)
    HWND hwnd = reinterpret_cast<HWND>(adapter_->native_handle().window);
    auto icon_side = [&](WPARAM which) -> int {
        auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
        if (!icon) return 0;
        ICONINFO info{};
        if (!GetIconInfo(icon, &info)) return -1;
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        return bm.bmWidth;
    };
    EXPECT_EQ(icon_side(ICON_BIG), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon_side(ICON_SMALL), GetSystemMetrics(SM_CXSMICON));
    window().window.icon.set("");
    pump_for(100);
    EXPECT_EQ(icon_side(ICON_BIG), 0);
    EXPECT_EQ(icon_side(ICON_SMALL), 0);
#else
    auto* display = static_cast<Display*>(adapter_->native_handle().display);
    Window id = Window(adapter_->native_handle().window);
    auto icon = [&] {
        std::vector<unsigned long> values;
        Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (net_wm_icon != None &&
            XGetWindowProperty(display, id, net_wm_icon, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32) {
            auto* longs = reinterpret_cast<unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data) XFree(data);
        return values;
    };
    std::vector<unsigned long> v = icon();
    // 16, 32 and 48 pixels square, one after the other.
    ASSERT_EQ(v.size(), std::size_t(2 + 16 * 16 + 2 + 32 * 32 + 2 + 48 * 48));
    EXPECT_EQ(v[0], 16u);
    EXPECT_EQ(v[1], 16u);
    auto pixel = [&](int x, int y) { return v[2 + std::size_t(y) * 16 + std::size_t(x)] & 0xFFFFFFFFu; };
    EXPECT_EQ(pixel(3, 8), 0xFFE52ACBu) << "the filled half, opaque in its colour";
    EXPECT_EQ(pixel(12, 8), 0u) << "the empty half, transparent";
    EXPECT_EQ(v[2 + 256], 32u);
    EXPECT_EQ(v[2 + 256 + 2 + 1024], 48u);
    window().window.icon.set("");
    pump_for(100);
    EXPECT_TRUE(icon().empty());
#endif
}

#if !defined(_WIN32)
// Another client of the test display, beside the window's own connection.
class OtherClient {
public:
    explicit OtherClient(Display* window_display)
        : connection_(XOpenDisplay(DisplayString(window_display))) {}
    ~OtherClient() {
        if (connection_) XCloseDisplay(connection_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    Display* connection() const { return connection_; }
    // A pointer move as the server would report it to `window`, at (x, y) with `state` held.
    void send_move(Window window, int x, int y, unsigned state = 0) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.window = window;
        e.xmotion.root = DefaultRootWindow(connection_);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.same_screen = True;
        XSendEvent(connection_, window, False, PointerMotionMask, &e);
    }

private:
    Display* connection_;
};

// A paste asks the clipboard's owner and goes on: keys typed meanwhile are
// handled at once, and the text goes in when the owner answers, however
// late; an owner that never answers holds nothing up (each paste used to
// freeze the window for a second waiting for it).
TEST_F(WindowNativeInputTest, APasteDoesNotWaitForTheClipboardsOwner) {
    auto* display = static_cast<Display*>(adapter_->native_handle().display);
    test::X11ClipboardOwner owner(DisplayString(display), "Late Name");
    ASSERT_TRUE(owner.ok());
    UiWindow& ui = adapter_->window();
    ui.set_focus_item({root_.downgrade(), 3});
    auto press = [&](std::string text, Modifiers m) {
        ui.dispatch_key({KeyEventKind::press, Key::character, std::move(text), m, false});
    };
    const Modifiers control{false, true};
    press("v", control);
    press("x", {});
    EXPECT_EQ(window().name.text.get().str(), "x");
    // The owner answers only now: the paste lands at the caret.
    ASSERT_TRUE(owner.serve_one(std::chrono::seconds(5))) << "no request reached the owner";
    EXPECT_TRUE(pump_until([&] { return window().name.text.get() == "xLate Name"; }))
        << window().name.text.get().str();
    // Asked again, the owner stays silent: the typing goes on, and the paste
    // is given up a little later.
    press("v", control);
    ASSERT_TRUE(owner.serve_one(std::chrono::seconds(5), false));
    press("y", {});
    EXPECT_EQ(window().name.text.get().str(), "xLate Namey");
    pump_for(2500);
    EXPECT_EQ(window().name.text.get().str(), "xLate Namey");
}

// Another client floods the window with moves, faster than any mouse: a run
// of them is handled as its newest position, once; and moves that cannot be
// folded are handled in rounds, between which the loop runs its posts (a
// flood once kept the program from its close and its quit for half an hour).
TEST_F(WindowNativeInputTest, AFloodOfMovesIsHandledInRoundsAsItsNewestPositions) {
    OtherClient flooder(static_cast<Display*>(adapter_->native_handle().display));
    ASSERT_NE(flooder.connection(), nullptr);
    const auto id = Window(adapter_->native_handle().window);
    std::vector<paint::PointF> moves;
    window().knob_pad.pointer_event.set_handler([&](const PointerEvent& e) {
        if (e.kind == PointerEventKind::move) moves.push_back(e.position);
    });
    for (int i = 0; i < 20000; ++i) flooder.send_move(id, 30 + i % 50, 30 + i % 40);
    flooder.send_move(id, 77, 55);
    XSync(flooder.connection(), False);
    ASSERT_TRUE(pump_until([&] {
        return !moves.empty() && moves.back() == paint::PointF{57, 35};
    })) << "the newest position never arrived";
    EXPECT_LT(moves.size(), 200u) << "the moves were handled one by one";

    // Shift held on every other move: nothing folds.
    moves.clear();
    std::size_t moves_when_the_post_ran = 0;
    bool posted = false;
    window().knob_pad.pointer_event.set_handler([&](const PointerEvent& e) {
        if (e.kind != PointerEventKind::move) return;
        moves.push_back(e.position);
        if (std::exchange(posted, true)) return;
        EventLoop::current().post([&] { moves_when_the_post_ran = moves.size(); });
    });
    for (int i = 0; i < 5000; ++i) flooder.send_move(id, 30 + i % 50, 30, i % 2 ? ShiftMask : 0);
    XSync(flooder.connection(), False);
    ASSERT_TRUE(pump_until([&] { return moves.size() >= 5000; }, 30000)) << moves.size() << " moves";
    EXPECT_GT(moves_when_the_post_ran, 0u) << "the post never ran";
    EXPECT_LT(moves_when_the_post_ran, 300u) << "the post waited behind the whole flood";
}

// Resized from outside to the largest size X allows, the window keeps a back
// buffer no larger than the screen (it took 4 GB), still draws, and gives the
// memory back when it is made small again.
TEST_F(WindowNativeInputTest, AWindowMadeHugeFromOutsideKeepsABackBufferTheScreenHolds) {
    OtherClient other(static_cast<Display*>(adapter_->native_handle().display));
    ASSERT_NE(other.connection(), nullptr);
    const auto id = Window(adapter_->native_handle().window);
    const int screen_w = DisplayWidth(other.connection(), DefaultScreen(other.connection()));
    const int screen_h = DisplayHeight(other.connection(), DefaultScreen(other.connection()));
    auto resident_bytes = [] {
        long pages = 0, resident = 0;
        std::ifstream("/proc/self/statm") >> pages >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    };
    const long before = resident_bytes();
    XResizeWindow(other.connection(), id, 32767, 32767);
    XSync(other.connection(), False);
    ASSERT_TRUE(pump_until([&] { return adapter_->size().width == 32767; })) << "the resize never arrived";
    const std::uint64_t frames = native_->frames_rendered();
    ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > frames; }))
        << "no frame at the new size";
    EXPECT_LE(native_->back_buffer().width(), screen_w);
    EXPECT_LE(native_->back_buffer().height(), screen_h);
    EXPECT_LT(resident_bytes() - before, 256L << 20) << "bytes more in memory";

    XResizeWindow(other.connection(), id, 320, 240);
    XSync(other.connection(), False);
    ASSERT_TRUE(pump_until([&] { return adapter_->size().width == 320; }));
    pump_for(200);
    EXPECT_EQ(native_->back_buffer().width(), 320);
    EXPECT_EQ(native_->back_buffer().height(), 240);
    EXPECT_EQ(native_->back_buffer().memory_bytes(), std::size_t(320 * 240 * 4));
    EXPECT_EQ(native_->back_buffer().pixel(60, 50), Color::rgb(0x24DDF2)) << "the knob box, drawn again";
}
#endif

#if defined(_WIN32)
TEST_F(WindowNativeInputTest, LostCaptureCancelsThePress) {
    std::vector<PointerEventKind> kinds;
    int clicks = 0;
    window().knob_pad.pointer_event.set_handler([&](const PointerEvent& e) { kinds.push_back(e.kind); });
    window().knob_pad.clicked.set_handler([&] { ++clicks; });
    pointer_at(60, 50, "mousedown 1");
    ASSERT_TRUE(pump_until([&] { return window().knob_pad.pressed.get(); })) << "the press never arrived";
    // Another window of this thread takes the pointer while the button is held.
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetCapture(other);
    pump_for(100);
    EXPECT_FALSE(window().knob_pad.pressed.get());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), PointerEventKind::cancel);
    ReleaseCapture();
    DestroyWindow(other);
    pointer_at(60, 50, "mouseup 1");
    pump_for(200);
    EXPECT_EQ(clicks, 0);
}
#endif

} // namespace
} // namespace larkspur::ui
