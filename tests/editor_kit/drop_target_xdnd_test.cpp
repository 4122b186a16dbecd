// The X11 drop target: the XDND answers against a fake drag source, and whole
// drops from a small drag-source client on a real display (Xvfb).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor_kit/drop_target.h"
#include "editor_kit/x11/xdnd_session.h"
#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/xdnd_drag_source.h"

// The X headers come last: their macros clash with ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using larkspur::test::DragSource;
using larkspur::test::open_display;
using larkspur::test::window_property;

namespace larkspur::editor {
namespace {

// ---- Fake drag source: the protocol alone -------------------------------------

constexpr xdnd::Atom kUriList = 501, kTextPlain = 502, kUtf8 = 503;
// No X server takes part in these tests, so the ids are made up. What matters is that they differ.
constexpr xdnd::WindowId kSource = 0x400001, kOtherSource = 0x500001;

// No lock here, because the protocol tests call the session from the test's own thread.
struct Recorded {
    std::vector<fs::path> paths;
    DropHandler handler() {
        return make_drop_handler([this](const fs::path& p) { paths.push_back(p); });
    }
};

// The whole path of a good drag: enter notes the source and its types, position answers whether a
// drop is welcome, drop asks for the data, and the data's arrival calls the handler and ends the
// drag.
TEST(DropTargetXdndProtocol, ThreeFilesGiveOneCallWithTheFirstPath) {
    Recorded rec;
    xdnd::XdndSession session(rec.handler(), kUriList);
    const xdnd::Atom types[] = {kTextPlain, kUriList};
    session.enter(kSource, 5, types);
    // Accepted although the URI list is only the second type offered, and accepted again when the
    // pointer moves on.
    EXPECT_TRUE(session.position(kSource));
    EXPECT_TRUE(session.position(kSource));
    // Asserted, since data is only awaited after this answer.
    ASSERT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::request_selection);
    // One string holds all the lines, each ended by a carriage return and line feed; only the
    // first reaches the handler.
    EXPECT_TRUE(session.selection_arrived(std::string("file:///tmp/one.wav\r\nfile:///tmp/two.wav\r\n"
                                                      "file:///tmp/three.wav\r\n")));
    EXPECT_EQ(rec.paths, std::vector<fs::path>{fs::path("/tmp/one.wav")});
    EXPECT_FALSE(session.active());
}

TEST(DropTargetXdndProtocol, ATextDragIsRefusedAndCallsNothing) {
    Recorded rec;
    xdnd::XdndSession session(rec.handler(), kUriList);
    const xdnd::Atom types[] = {kTextPlain, kUtf8};
    session.enter(kSource, 5, types);
    EXPECT_FALSE(session.position(kSource));
    // Refused, not ignored: this source did enter, and XDND has it wait for a finished message. No
    // data is requested, and the session is free again at once.
    EXPECT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::finish_refused);
    EXPECT_TRUE(rec.paths.empty());
    EXPECT_FALSE(session.active());
}

TEST(DropTargetXdndProtocol, StrayAndFailedDropsCallNothing) {
    Recorded rec;
    xdnd::XdndSession session(rec.handler(), kUriList);
    const xdnd::Atom types[] = {kUriList};
    // No drag entered: positions are refused, a drop is not ours, data is ignored.
    EXPECT_FALSE(session.position(kSource));
    // Nobody entered, so there is no drag to finish and no answer to give.
    EXPECT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::ignore);
    EXPECT_FALSE(session.selection_arrived(std::string("file:///tmp/x\r\n")));

    session.enter(kSource, 5, types);
    // The session is bound to the window that entered. Positions, drops and leaves from another
    // one neither get accepted nor end the drag under way.
    EXPECT_FALSE(session.position(kOtherSource));
    EXPECT_EQ(session.drop(kOtherSource), xdnd::XdndSession::DropStep::ignore);
    session.leave(kOtherSource);
    EXPECT_TRUE(session.active());
    session.leave(kSource);
    EXPECT_FALSE(session.active());
    EXPECT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::ignore);

    // The conversion failed, or the list has no local file.
    session.enter(kSource, 5, types);
    ASSERT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::request_selection);
    // No data stands for a failed conversion. It ends this attempt without a call, and the enter
    // below starts afresh.
    EXPECT_FALSE(session.selection_arrived(std::nullopt));
    session.enter(kSource, 5, types);
    ASSERT_EQ(session.drop(kSource), xdnd::XdndSession::DropStep::request_selection);
    // A well-formed list, but its only entry is a web address, so there is no path to hand over.
    EXPECT_FALSE(session.selection_arrived(std::string("http://example.invalid/a\r\n")));
    EXPECT_TRUE(rec.paths.empty());
}

// ---- Real drops on a display ---------------------------------------------------

std::optional<std::string> test_display() {
    auto d = platform::get_env("LARKSPUR_TEST_DISPLAY");
    // A variable that is set but empty counts as not set, so the display tests are skipped.
    if (!d || d->empty()) return std::nullopt;
    return d;
}

// Stands in for the toolkit: its own connection and a mapped top-level window.
class TargetWindow {
public:
    explicit TargetWindow(const std::string& display) {
        d_ = open_display(display);
        // Leaves the display null and the window 0, which ok() reports and the destructor
        // respects.
        if (d_ == nullptr) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, 300, 200, 0, 0, 0);
        XMapWindow(d_, window_);
        // Waits until the server has created and mapped the window. Without it another connection,
        // such as the drag source's, could use the id before the window exists.
        XSync(d_, False);
    }
    ~TargetWindow() {
        if (d_ != nullptr) {
            // The window belongs to this connection, so it is destroyed before the connection
            // closes.
            XDestroyWindow(d_, window_);
            XCloseDisplay(d_);
        }
    }
    bool ok() const { return d_ != nullptr; }
    ui::NativeWindowHandle handle() const { return {ui::NativeWindowHandle::Kind::x11, window_, d_}; }
    Window id() const { return window_; }
    Display* display() const { return d_; }

private:
    Display* d_ = nullptr;
    Window window_ = 0;
};

// For handlers that may run on another thread than the test: both the write and the read take the
// lock.
class SafeRecorded {
public:
    DropHandler handler() {
        return make_drop_handler([this](const fs::path& p) {
            std::lock_guard lock(mutex_);
            paths_.push_back(p);
        });
    }
    // Returns a copy, so the caller compares it after the lock is gone.
    std::vector<fs::path> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    std::mutex mutex_;
    std::vector<fs::path> paths_;
};

class DropTargetXdndReal : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = test_display();
        // The body is skipped but TearDown is not, so the shutdown there also runs with nothing
        // registered.
        if (!display_) GTEST_SKIP() << "no test display (LARKSPUR_TEST_DISPLAY)";
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
    }
    void TearDown() override {
        // The targets stop while the display is still locked, before another test run can take it.
        shutdown_drop_targets();
        lock_.reset();
    }
    std::optional<std::string> display_;
    std::optional<larkspur::test::DisplayLock> lock_;
};

TEST_F(DropTargetXdndReal, ThreeFilesDroppedGiveOneCallWithTheFirstPath) {
    TargetWindow target(*display_);
    ASSERT_TRUE(target.ok());
    SafeRecorded rec;
    ASSERT_TRUE(register_drop_target(target.handle(), rec.handler(), {}));
    // XdndAware carries the protocol version the window supports. A source reads it before it
    // sends anything.
    EXPECT_EQ(window_property(target.display(), target.id(), "XdndAware", XA_ATOM), 5);

    DragSource source(*display_);
    ASSERT_TRUE(source.ok());
    // The space in the first name checks the round trip: what file_uri writes must come back as
    // the plain path.
    const std::string list = file_uri("/tmp/first file.wav") + "\r\n" + file_uri("/tmp/second.wav") + "\r\n" +
                             file_uri("/tmp/third.wav") + "\r\n";
    // More than three types: the list travels in XdndTypeList.
    const auto out =
        source.drag(target.id(), {"text/x-moz-url", "UTF8_STRING", "text/plain", "text/uri-list"}, list);
    // The flags follow the exchange in order: the answer to the position, the request for the
    // selection, then the finished message. If one fails, the ones before it show how far the drag
    // got.
    EXPECT_TRUE(out.status_seen);
    EXPECT_TRUE(out.status_accept);
    EXPECT_TRUE(out.data_requested);
    EXPECT_TRUE(out.finished_seen);
    EXPECT_TRUE(out.finished_accept);
    EXPECT_EQ(rec.paths(), std::vector<fs::path>{fs::path("/tmp/first file.wav")});
}

TEST_F(DropTargetXdndReal, ATextDragIsRefused) {
    TargetWindow target(*display_);
    ASSERT_TRUE(target.ok());
    SafeRecorded rec;
    ASSERT_TRUE(register_drop_target(target.handle(), rec.handler(), {}));
    DragSource source(*display_);
    ASSERT_TRUE(source.ok());
    const auto out = source.drag(target.id(), {"text/plain", "UTF8_STRING"}, "just some words");
    EXPECT_TRUE(out.status_seen);
    EXPECT_FALSE(out.status_accept);
    // The refusal comes from the offered types alone, so the text is never fetched.
    EXPECT_FALSE(out.data_requested);
    // The source still gets its finished message, marked as not accepted, and is not left waiting.
    EXPECT_TRUE(out.finished_seen);
    EXPECT_FALSE(out.finished_accept);
    EXPECT_TRUE(rec.paths().empty());
}

TEST_F(DropTargetXdndReal, AWindowIsRegisteredOnceAndTheSwitchLeavesItWithout) {
    TargetWindow target(*display_);
    ASSERT_TRUE(target.ok());
    SafeRecorded first, second;
    ASSERT_TRUE(register_drop_target(target.handle(), first.handler(), {}));
    // The second handler is turned away and the first stays, as the drag below shows by reaching
    // only the first.
    EXPECT_FALSE(register_drop_target(target.handle(), second.handler(), {}));
    DragSource source(*display_);
    ASSERT_TRUE(source.ok());
    const auto out = source.drag(target.id(), {"text/uri-list"}, file_uri("/tmp/once.wav") + "\r\n");
    EXPECT_TRUE(out.finished_accept);
    EXPECT_EQ(first.paths(), std::vector<fs::path>{fs::path("/tmp/once.wav")});
    EXPECT_TRUE(second.paths().empty());

    TargetWindow bare(*display_);
    ASSERT_TRUE(bare.ok());
    // The switch named for OLE also turns off the X11 target.
    DropSwitches off;
    off.no_ole = true;
    // True, as on success, although the window is left without a target.
    EXPECT_TRUE(register_drop_target(bare.handle(), first.handler(), off));
    // Neither property is set, so drag sources see a window that takes no drops and names no other
    // window to take them for it.
    EXPECT_EQ(window_property(bare.display(), bare.id(), "XdndAware", XA_ATOM), 0);
    EXPECT_EQ(window_property(bare.display(), bare.id(), "XdndProxy", XA_WINDOW), 0);
}

} // namespace
} // namespace larkspur::editor
#endif
