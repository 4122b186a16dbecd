/*
 * Runs reparent_editor_window against an in-memory window system and compares two records: the
 * order of the native and toolkit calls, and the lines written to the editor log. One fake is
 * passed both as the hosted window and as the parenting interface, so calls to either side land in
 * a single list and their relative order can be checked. Every hosting test creates its temporary
 * log folder before the first hosting call. The last two tests need neither and cover the pure
 * helpers that format handles and rewrite style bits.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor_kit/window_hosting.h"
#include "tests/editor_kit/editor_log_fixture.h"

namespace larkspur::editor {
namespace {

using larkspur::test::ScopedTempFolder;

// A native window system of one parent and one child, recording the steps.
class FakeNativeWindows final : public HostedWindow, public NativeParenting {
public:
    std::optional<NativeWindowId> child;
    ClientSize parent_client;
    std::vector<std::string> calls;

    // Not recorded, so merely asking for the handle leaves the list empty; the test without a
    // native window depends on that.
    std::optional<NativeWindowId> native_window() override { return child; }
    void set_physical_size(std::int32_t w, std::int32_t h) override {
        calls.push_back("toolkit size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void make_child_of(NativeWindowId c, NativeWindowId p) override {
        calls.push_back("child " + format_handle(c) + " of " + format_handle(p));
    }
    // Recorded although it only reads, which pins the size query after the reparenting and before
    // any sizing.
    ClientSize client_size(NativeWindowId) override {
        calls.push_back("client");
        return parent_client;
    }
    // The interface passes no position, so the 0,0 is fixed text here and not a value under test.
    void place(NativeWindowId, std::int32_t w, std::int32_t h) override {
        calls.push_back("place 0,0 " + std::to_string(w) + "x" + std::to_string(h));
    }
    void show_and_focus(NativeWindowId) override { calls.push_back("show focus"); }
};

TEST(WindowHosting, ASizedParentIsFilledAndEveryStepLogged) {
    ScopedTempFolder temp;
    FakeNativeWindows windows;
    windows.child = 0x2a0c4;
    windows.parent_client = {1056, 709};
    reparent_editor_window(windows, 0x1f00b, windows);

    EXPECT_EQ(ScopedTempFolder::log_lines(),
              (std::vector<std::string>{"reparent inicio parent=0x1f00b", "reparent child=0x2a0c4",
                                        "reparent parent_client=1056x709", "reparent ok"}));
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"child 0x2a0c4 of 0x1f00b", "client", "toolkit size 1056x709",
                                        "place 0,0 1056x709", "show focus"}));
}

TEST(WindowHosting, AnEmptyParentStillTakesTheChildButSizesNothing) {
    ScopedTempFolder temp;
    FakeNativeWindows windows;
    windows.child = 0x10;
    windows.parent_client = {0, 0};
    reparent_editor_window(windows, 0x20, windows);
    EXPECT_EQ(ScopedTempFolder::log_lines(),
              (std::vector<std::string>{"reparent inicio parent=0x20", "reparent child=0x10",
                                        "reparent parent_client=0x0", "reparent ok"}));
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"child 0x10 of 0x20", "client", "show focus"}));

    // One side empty is as good as both; a negative width is logged signed.
    windows.calls.clear();
    windows.parent_client = {-3, 500};
    reparent_editor_window(windows, 0x20, windows);
    EXPECT_EQ(ScopedTempFolder::log_lines().at(6), "reparent parent_client=-3x500");
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"child 0x10 of 0x20", "client", "show focus"}));
}

TEST(WindowHosting, WithoutANativeWindowOnlyTwoLinesAndNoWindowChanges) {
    ScopedTempFolder temp;
    FakeNativeWindows windows;
    // A usable client size is set so that the absence of calls can only come from the missing
    // child, not from an empty parent.
    windows.parent_client = {1056, 709};
    reparent_editor_window(windows, 0xabc, windows);
    EXPECT_EQ(ScopedTempFolder::log_lines(),
              (std::vector<std::string>{"reparent inicio parent=0xabc",
                                        "reparent: la UI no tiene HWND nativo (se reintentará tras show)"}));
    EXPECT_TRUE(windows.calls.empty());
}

TEST(WindowHosting, CallingAgainGivesTheSameResult) {
    ScopedTempFolder temp;
    FakeNativeWindows windows;
    windows.child = 0x5;
    windows.parent_client = {640, 480};
    reparent_editor_window(windows, 0x6, windows);
    const auto first_calls = windows.calls;
    windows.calls.clear();
    reparent_editor_window(windows, 0x6, windows);
    EXPECT_EQ(windows.calls, first_calls);
    const auto lines = ScopedTempFolder::log_lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              std::vector<std::string>(lines.begin() + 4, lines.end()));
}

TEST(WindowHosting, AnUnwritableLogFolderChangesNothingButTheLog) {
    ScopedTempFolder temp;
    // A regular file takes the name of the middle folder, so the log folder below it cannot exist.
    temp.point_at(temp.dir() / "missing" / "below");
    { std::ofstream(temp.dir() / "missing") << "a file, not a folder"; }
    FakeNativeWindows windows;
    windows.child = 0x5;
    windows.parent_client = {100, 50};
    reparent_editor_window(windows, 0x6, windows);
    // Five is the full sequence for a sized parent: child, client, toolkit size, place, show
    // focus.
    EXPECT_EQ(windows.calls.size(), 5u);
    EXPECT_TRUE(editor_log_path().empty());
}

TEST(WindowHosting, HandlesAreLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(format_handle(0), "0x0");
    EXPECT_EQ(format_handle(0x00ABCDEF), "0xabcdef");
    EXPECT_EQ(format_handle(static_cast<NativeWindowId>(0x7fffffffULL)), "0x7fffffff");
}

TEST(WindowHosting, AChildLosesItsFrameStylesAndKeepsTheRest) {
    // Win32 style bits written as numbers, so no Windows header is needed here.
    constexpr std::uint32_t caption = 0x00C00000, thickframe = 0x00040000, visible = 0x10000000,
                            popup = 0x80000000, sysmenu = 0x00080000, clip_children = 0x02000000;
    // 0x10C40000 goes in and only 0x10000000 survives beside kChildStyle; in the next case
    // 0x82080000 goes in and 0x02000000 survives.
    EXPECT_EQ(hosted_child_style(caption | thickframe | visible), kChildStyle | visible);
    EXPECT_EQ(hosted_child_style(popup | sysmenu | clip_children), kChildStyle | clip_children);
    EXPECT_EQ(hosted_child_style(0), kChildStyle);
    // An already hosted style maps to itself, so hosting a window twice does not change its style
    // further.
    EXPECT_EQ(hosted_child_style(kChildStyle), kChildStyle);
}

} // namespace
} // namespace larkspur::editor
