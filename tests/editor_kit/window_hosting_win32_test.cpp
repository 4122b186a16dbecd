// Window hosting with real Win32 windows: the child's styles, parent, place
// and size after the hosting sequence.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "editor_kit/window_hosting.h"
#include "tests/editor_kit/editor_log_fixture.h"
#include "tests/support/display_lock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace larkspur::editor {
namespace {

using larkspur::test::ScopedTempFolder;

// Stands in for the toolkit side only; the parenting side is the real one. The size it receives is
// stored and not applied to the HWND, so the window's actual size in these tests comes from the
// native placement.
struct ChildOnly final : HostedWindow {
    HWND child = nullptr;
    // -1 means the toolkit was never sized, which a 0 could not tell apart from a size taken from
    // an empty client area.
    int sized_w = -1, sized_h = -1;
    // Set child before hosting: a null handle would come back as an engaged optional holding 0,
    // not as an empty one.
    std::optional<NativeWindowId> native_window() override { return reinterpret_cast<NativeWindowId>(child); }
    void set_physical_size(std::int32_t w, std::int32_t h) override {
        sized_w = w;
        sized_h = h;
    }
};

// STATIC is a class the system registers itself, so none has to be registered here. The size is
// the outer one, frame included.
HWND make_window(DWORD style, int w, int h) {
    return CreateWindowExW(0, L"STATIC", L"hosting test", style, 50, 50, w, h, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

struct Windows {
    HWND parent = nullptr;
    HWND child = nullptr;
    // The child goes first because destroying a parent also destroys its children, which would
    // leave the child's handle stale after hosting.
    ~Windows() {
        if (child) DestroyWindow(child);
        if (parent) DestroyWindow(parent);
    }
};

TEST(WindowHostingWin32, TheChildFillsTheParentsClientAreaWithoutItsFrame) {
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    // Declared before the windows, so it is destroyed only after they are.
    test::DisplayLock lock; // shown windows on the shared desktop
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    ScopedTempFolder temp;
    Windows w;
    // A popup without a border has no frame, so its outer size is also its client size; the
    // asserts below confirm that before hosting starts.
    w.parent = make_window(WS_POPUP | WS_VISIBLE, 1056, 709);
    // Starts with a caption, a sizing frame and another size, so the later checks fail unless
    // hosting really changes them.
    w.child = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300);
    ASSERT_TRUE(w.parent && w.child) << "no windows made: error " << GetLastError();
    RECT client{};
    ASSERT_TRUE(GetClientRect(w.parent, &client));
    ASSERT_EQ(client.right, 1056);
    ASSERT_EQ(client.bottom, 709);

    ChildOnly hosted;
    hosted.child = w.child;
    auto os = make_native_parenting(nullptr);
    reparent_editor_window(hosted, reinterpret_cast<NativeWindowId>(w.parent), *os);

    // For a popup GetParent would return an owner instead, so this proves real parenting only
    // together with the WS_CHILD check below.
    EXPECT_EQ(GetParent(w.child), w.parent);
    const auto style = static_cast<std::uint32_t>(GetWindowLongPtrW(w.child, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(style & WS_THICKFRAME, 0u);
    EXPECT_EQ(style & WS_POPUP, 0u);
    EXPECT_NE(style & WS_CHILD, 0u);
    EXPECT_NE(style & WS_VISIBLE, 0u);
    EXPECT_EQ(hosted.sized_w, 1056);
    EXPECT_EQ(hosted.sized_h, 709);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(w.child, &rect));
    // GetWindowRect reports screen coordinates; they are converted to the parent's client area
    // before being compared with 0,0.
    POINT origin{rect.left, rect.top};
    ScreenToClient(w.parent, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(rect.right - rect.left, 1056);
    EXPECT_EQ(rect.bottom - rect.top, 709);

    const auto lines = ScopedTempFolder::log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "reparent inicio parent=" + format_handle(reinterpret_cast<NativeWindowId>(w.parent)));
    EXPECT_EQ(lines[1], "reparent child=" + format_handle(reinterpret_cast<NativeWindowId>(w.child)));
    EXPECT_EQ(lines[2], "reparent parent_client=1056x709");
    EXPECT_EQ(lines[3], "reparent ok");
}

TEST(WindowHostingWin32, AnEmptyParentStillTakesTheChild) {
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    test::DisplayLock lock;
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    ScopedTempFolder temp;
    Windows w;
    // Neither window is created visible, so the WS_VISIBLE check at the end can only pass through
    // the hosting call.
    w.parent = make_window(WS_POPUP, 0, 0);
    w.child = make_window(WS_OVERLAPPEDWINDOW, 300, 200);
    ASSERT_TRUE(w.parent && w.child) << "no windows made: error " << GetLastError();
    ChildOnly hosted;
    hosted.child = w.child;
    auto os = make_native_parenting(nullptr);
    reparent_editor_window(hosted, reinterpret_cast<NativeWindowId>(w.parent), *os);
    EXPECT_EQ(GetParent(w.child), w.parent);
    EXPECT_NE(GetWindowLongPtrW(w.child, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(hosted.sized_w, -1) << "the toolkit size is left alone";
    EXPECT_EQ(ScopedTempFolder::log_lines().at(2), "reparent parent_client=0x0");
    EXPECT_NE(GetWindowLongPtrW(w.child, GWL_STYLE) & WS_VISIBLE, 0) << "shown all the same";
}

} // namespace
} // namespace larkspur::editor
#endif
