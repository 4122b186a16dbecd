// The editor window for real on a display (Xvfb): it appears once shown,
// becomes a drop target a moment later (unless KELVAR_NO_DROP is set), and
// the window manager's close request ends the host's wait.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "editor_kit/window_hosting.h"
#include "platform/platform.h"
#include "tests/editor_kit/editor_log_fixture.h"
#include "tests/support/display_lock.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"
#include "ui/editor/main_window.h"

// The X headers come last: their macros clash with ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;

// Tries 50 times, 10 ms apart, so a display server that is still starting gets about half a
// second. Null when it never answers.
Display* open_display(const std::string& name) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* d = XOpenDisplay(name.c_str())) return d;
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

// Each test looks at the editor from outside, over an X connection of its own, as a window manager
// or host would. The lock is the first member and so is released last, after TearDown has closed
// that connection and the kit and context are gone.
class UiThreadX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A variable of its own rather than DISPLAY, so that running the tests on a desktop does
        // not open windows there.
        auto display = platform::get_env("LARKSPUR_TEST_DISPLAY");
        if (!display || display->empty()) GTEST_SKIP() << "no test display (LARKSPUR_TEST_DISPLAY)";
        // Built here rather than with the fixture, so that a skipped test neither waits for the
        // lock nor holds it.
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        // The editor is never handed a display name, so this has to be set before the first window
        // opens for both connections to reach the same server.
        platform::set_env("DISPLAY", *display);
        set_editor_window_factory(nullptr); // the real X11 backend
        d_ = open_display(*display);
        ASSERT_NE(d_, nullptr);
        params_ = PluginParams::create();
        kit_ = EditorKit{params_, SidechainMeters::create()};
        context_ = std::make_shared<testing::FakeContext>(params_);
        base_.presets_path = platform::temp_dir() / "uithread-x11-no-bank" / "presets.json";
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when there may be no connection.
        if (d_ != nullptr) XCloseDisplay(d_);
        // The variable is process-wide: left set, it would deny the next test its drop target.
        platform::set_env(kNoDropVariable, std::nullopt);
    }

    // Empty when no editor has a native window. With several alive the highest key wins, so a test
    // expects its own, most recent window.
    std::optional<Window> editor_window() {
        std::optional<Window> out;
        EXPECT_TRUE(on_ui([&] {
            for (std::uint64_t key = 1; key < 1000; ++key) {
                if (ui::MainWindowStrong w = find_window(key)) {
                    if (auto h = editor_native_window(*w)) out = static_cast<Window>(h->window);
                }
            }
        }));
        return out;
    }
    // IsViewable asks for more than being mapped: the ancestors must be mapped as well, which
    // matters once the editor sits inside a host window.
    bool viewable(Window w) {
        XWindowAttributes attrs{};
        return XGetWindowAttributes(d_, w, &attrs) != 0 && attrs.map_state == IsViewable;
    }
    bool has_property(Window w, const char* name) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The call succeeds for a missing property too and then reports the type None, so both
        // parts are needed. One unit of data is enough to learn whether it exists.
        const bool found =
            XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 1, False, AnyPropertyType, &actual,
                               &format, &count, &after, &data) == Success &&
            actual != None;
        // Xlib allocates the buffer, so it must be freed with XFree, whatever the answer was.
        if (data != nullptr) XFree(data);
        return found;
    }
    void send_close_request(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        // Format 32 means the payload is read from the long array, whatever the width of a long.
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the editor's own connection.
        XSendEvent(d_, w, False, NoEventMask, &e);
        // Xlib buffers requests, and the test next waits without using this connection, so the
        // event would otherwise stay unsent.
        XFlush(d_);
    }

    std::optional<larkspur::test::DisplayLock> lock_;
    Display* d_ = nullptr;
    std::shared_ptr<PluginParams> params_;
    EditorKit kit_;
    std::shared_ptr<testing::FakeContext> context_;
    SpawnOptions base_;
};

TEST_F(UiThreadX11, TheWindowAppearsBecomesADropTargetAndTheCloseRequestEndsTheWait) {
    EditorWindowRun run;
    Result<void> opened = run.open(kit_, context_, base_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    std::optional<Window> w = editor_window();
    ASSERT_TRUE(w.has_value());
    EXPECT_TRUE(eventually([&] { return viewable(*w); }, {}, 3000ms));
    XWindowAttributes attrs{};
    ASSERT_NE(XGetWindowAttributes(d_, *w, &attrs), 0);
    EXPECT_EQ(attrs.width, 1056);
    EXPECT_EQ(attrs.height, 709);
    // The drop helper registers it about 350 ms after the show.
    EXPECT_TRUE(eventually([&] { return has_property(*w, "XdndAware"); }, {}, 3000ms));

    // Shows that the wait really is pending, so the true result below comes from the close
    // request.
    EXPECT_FALSE(run.wait_for_close(ms(10)));
    send_close_request(*w);
    EXPECT_TRUE(run.wait_for_close(ms(3000)));
    // Checked before run.close(), while the window is hidden but still exists. Asking about a
    // destroyed window raises BadWindow, on which Xlib's default handler ends the process.
    EXPECT_TRUE(eventually([&] { return !viewable(*w); }, {}, 3000ms));
    run.close();
    shutdown_drop_targets();
}

TEST_F(UiThreadX11, WithNoDropSetTheWindowGetsNoDropTarget) {
    // Must be set before the window opens, since the drop setup starts by itself after the show.
    platform::set_env(kNoDropVariable, "1");
    EditorWindowRun run;
    ASSERT_TRUE(run.open(kit_, context_, base_).ok());
    std::optional<Window> w = editor_window();
    ASSERT_TRUE(w.has_value());
    EXPECT_TRUE(eventually([&] { return viewable(*w); }, {}, 3000ms));
    // An absence cannot be polled for, so the test sleeps through the whole setup delay and 400 ms
    // more before it looks.
    std::this_thread::sleep_for(kDropSetupDelay + 400ms);
    EXPECT_FALSE(has_property(*w, "XdndAware"));
    run.close();
}

TEST_F(UiThreadX11, AHostWindowTakesTheEditorWindowAsItsChild) {
    larkspur::test::ScopedTempFolder temp;
    // The same size as the editor, so that the child is expected to fill it exactly.
    const Window parent = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1056, 709, 0, 0, 0);
    XMapWindow(d_, parent);
    // The editor uses another connection, so the server must have handled the creation before the
    // parent's id is passed on.
    XSync(d_, False);
    EditorWindowRun run;
    ASSERT_TRUE(run.open(kit_, context_, base_).ok());
    std::optional<Window> w = editor_window();
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(eventually([&] { return viewable(*w); }, {}, 3000ms));
    std::optional<UiHandle> ui;
    ASSERT_TRUE(on_ui([&] {
        for (std::uint64_t key = 1; key < 1000; ++key) {
            if (ui::MainWindowStrong m = find_window(key)) {
                ui = UiHandle{std::this_thread::get_id(), ui::EventLoop::current().proxy(), m};
            }
        }
    }));
    ASSERT_TRUE(ui.has_value());
    ASSERT_TRUE(post_reparent(*ui, parent));
    // Gives 0 when the query fails, which matches no parent. The list of children comes along
    // unasked and still has to be freed.
    auto parent_of = [&](Window child) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d_, child, &root, &up, &children, &n);
        if (children) XFree(children);
        return up;
    };
    EXPECT_TRUE(eventually([&] { return parent_of(*w) == parent; }, {}, 3000ms));
    // The new parent alone does not mean that hosting is complete, so position, size and map state
    // are polled together until one reading has them all. The position counts from the parent's
    // corner.
    EXPECT_TRUE(eventually(
        [&] {
            XWindowAttributes attrs{};
            XGetWindowAttributes(d_, *w, &attrs);
            return attrs.x == 0 && attrs.y == 0 && attrs.width == 1056 && attrs.height == 709 &&
                   attrs.map_state == IsViewable;
        },
        {}, 3000ms));
    ASSERT_TRUE(on_ui([] {})); // the hosting step has finished
    const auto lines = larkspur::test::ScopedTempFolder::log_lines();
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "reparent inicio parent=" + format_handle(parent));
    EXPECT_EQ(lines[1], "reparent child=" + format_handle(*w));
    EXPECT_EQ(lines[2], "reparent parent_client=1056x709");
    EXPECT_EQ(lines[3], "reparent ok");
    // The editor window goes first: a parent takes its children with it.
    run.close();
    // Two rounds: the first lets the posted closer run, the second lets the toolkit window be
    // released after that round.
    ASSERT_TRUE(on_ui([] {}));
    ASSERT_TRUE(on_ui([] {}));
    XDestroyWindow(d_, parent);
    XSync(d_, False);
}

} // namespace
} // namespace larkspur::editor
#endif
