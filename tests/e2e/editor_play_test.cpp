// The program with its real window, played as a musician plays it, on both
// targets: on Linux it is heard through JACK (an impulse every 2.5 s and its
// echo), under Wine the same steps are judged by the session log's metrics
// rows and the bank file. Each step leaves a picture of the window in the
// test's output folder. One program run per group of steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/played_editor.h"

#if !defined(_WIN32)
#include "tests/support/xdnd_drag_source.h"
#endif

namespace larkspur::test {
namespace {

using W = ui::MainWindowItems;

#if !defined(_WIN32)
// The first echo of the next impulse comes `ms` after the dry one, within one
// period of the server (a cycle handed late or early), and is clearly heard.
void expect_echo(PlayedEditor& played, double ms) {
    const auto heard = played.listen();
    ASSERT_TRUE(heard) << "no impulse in the recording";
    const double slack = 1000.0 * double(played.jack_period()) / played.sample_rate();
    EXPECT_NEAR(heard->delay_ms, ms, slack);
    EXPECT_GT(heard->echo_level, 0.05) << "the echo is too quiet to hear";
    EXPECT_GT(heard->dry_level, 0.5);
}
#endif

TEST(EditorPlay, TheWindowShowsTheEditorAndClosingItEndsTheProgram) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    const ui::paint::Image first = played.picture("first-frame");
    EXPECT_EQ(first.width(), 1056);
    EXPECT_EQ(first.height(), 709);
    // The DELAY panel is drawn, not the bare background: its place holds
    // more than one colour.
    const auto panel = played.places().rect(ui::node_of<&W::delay_panel>);
    const ui::Color corner = first.pixel(int(panel.x + 6), int(panel.y + 8));
    const ui::Color bottom = first.pixel(int(panel.x + 6), int(panel.y + panel.height - 8));
    EXPECT_NE(corner, bottom) << "the panel's gradient is missing";
    // It plays at its defaults: a 300 ms echo.
    ASSERT_TRUE(played.delay_settles_at(300.0)) << run.session_log();
#if !defined(_WIN32)
    if (played.hears()) expect_echo(played, 300.0);
#endif
    const auto code = played.close();
    ASSERT_TRUE(code.has_value()) << "still running after its window was closed\n"
                                  << played.child().stderr_text();
    EXPECT_EQ(*code, 0) << played.child().stderr_text();
}

using TimeCell = ui::KnobCell<ui::TimeKnob>;
using BypassToggle = ui::HeaderToggle<ui::BypassToggleTraits>;
using AbToggle = ui::HeaderToggle<ui::AbToggleTraits>;
constexpr std::uint32_t kTime = ui::node_of<&W::time_knob, &TimeCell::pointer>;

// The delay the log reports settles at `ms`; on Linux the echo is heard there.
void expect_delay(PlayedEditor& played, ProgramRun& run, double ms, const std::string& step) {
    played.picture(step);
    EXPECT_TRUE(played.delay_settles_at(ms))
        << step << ": the log's delay_ms never reached " << ms << "\n"
        << run.session_log().substr(run.session_log().size() > 2000 ? run.session_log().size() - 2000 : 0);
#if !defined(_WIN32)
    if (played.hears()) expect_echo(played, ms);
#endif
}

TEST(EditorPlay, TimeGoesToItsEndsWithEndAndHome) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    played.click(kTime);
    played.input().key("End");
    expect_delay(played, run, 2000.0, "time-end");
    played.input().key("Home");
    expect_delay(played, run, 20.0, "time-home");
    EXPECT_EQ(played.close(), 0);
}

TEST(EditorPlay, TimeFollowsTheWheelPageKeysADragAndADoubleClick) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    played.click(kTime);
    played.input().wheel(true);
    expect_delay(played, run, 260.0, "time-wheel-notch");
    played.input().key("Prior", 3);
    expect_delay(played, run, 854.0, "time-page-up-3");
    played.move_to(kTime);
    played.input().press();
    played.input().move_by(0, -72);
    played.input().release();
    expect_delay(played, run, 1844.0, "time-drag-72-up");
    played.move_to(kTime);
    played.input().double_click();
    expect_delay(played, run, 1010.0, "time-double-click");
    EXPECT_EQ(played.close(), 0);
}

// Pixels of `image` inside `rect` grown by `margin` that are close to `c`.
int pixels_near(const ui::paint::Image& image, ui::paint::RectF rect, float margin, ui::Color c) {
    int count = 0;
    for (int y = int(rect.y - margin); y < int(rect.y + rect.height + margin); ++y)
        for (int x = int(rect.x - margin); x < int(rect.x + rect.width + margin); ++x) {
            const ui::Color p = image.pixel(x, y);
            if (std::abs(int(p.r) - int(c.r)) + std::abs(int(p.g) - int(c.g)) +
                    std::abs(int(p.b) - int(c.b)) <
                60)
                ++count;
        }
    return count;
}

TEST(EditorPlay, BypassLetsTheDryImpulseThroughAndBringsTheEchoBack) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    ASSERT_TRUE(played.delay_settles_at(300.0));
    const auto toggle = played.places().rect(ui::node_of<&W::bypass_toggle>);
    const ui::Color magenta = ui::Color::rgb(0xE52ACB);
    EXPECT_EQ(pixels_near(played.picture("bypass-off"), toggle, 3, magenta), 0);

    played.click(ui::node_of<&W::bypass_toggle, &BypassToggle::pointer>);
    played.move_to(ui::node_of<&W::title>); // the pointer off the toggle: no hover colours
    EXPECT_GT(pixels_near(played.picture("bypass-on"), toggle, 3, magenta), 20) << "no magenta border";
#if !defined(_WIN32)
    if (played.hears()) {
        const auto heard = played.listen();
        ASSERT_TRUE(heard);
        EXPECT_GT(heard->dry_level, 0.9) << "the impulse passes unchanged";
        EXPECT_LT(heard->echo_level, 0.001) << "an echo while bypassed";
    }
#endif
    // Bypassed, no block is processed: the log's metrics stop.
    played.settle(1500);
    EXPECT_FALSE(played.next_metrics(std::chrono::milliseconds(2500))) << "metrics rows while bypassed";

    played.click(ui::node_of<&W::bypass_toggle, &BypassToggle::pointer>);
    played.move_to(ui::node_of<&W::title>);
    EXPECT_EQ(pixels_near(played.picture("bypass-off-again"), toggle, 3, magenta), 0);
    expect_delay(played, run, 300.0, "bypass-echo-back");
    EXPECT_EQ(played.close(), 0);
}

TEST(EditorPlay, AbSwitchesTheSlotAndKeepsTheValues) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    const auto before = played.next_metrics();
    ASSERT_TRUE(before);
    const auto toggle = played.places().rect(ui::node_of<&W::ab_toggle>);
    const ui::Color violet = ui::Color::rgb(0x9462EF);
    const int violet_at_a = pixels_near(played.picture("slot-a"), toggle, 3, violet);

    played.click(ui::node_of<&W::ab_toggle, &AbToggle::pointer>);
    played.move_to(ui::node_of<&W::title>);
    EXPECT_GT(pixels_near(played.picture("slot-b"), toggle, 3, violet), violet_at_a + 20)
        << "no violet border and glow on B";
    const auto at_b = played.next_metrics();
    ASSERT_TRUE(at_b);
    EXPECT_EQ(at_b->delay_ms, before->delay_ms);
    EXPECT_EQ(at_b->mix, before->mix);
    EXPECT_EQ(at_b->tone_hz, before->tone_hz);

    played.click(ui::node_of<&W::ab_toggle, &AbToggle::pointer>);
    played.move_to(ui::node_of<&W::title>);
    EXPECT_LE(pixels_near(played.picture("slot-a-again"), toggle, 3, violet), violet_at_a + 5);
    EXPECT_EQ(played.close(), 0);
}

TEST(EditorPlay, UndoAndRedoRestoreTheSound) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    played.click(kTime);
    played.input().key("End");
    expect_delay(played, run, 2000.0, "undo-time-end");
    played.settle(600); // the history takes the change as one step
    played.click(ui::node_of<&W::undo_pointer>);
    expect_delay(played, run, 300.0, "undo");
    played.click(ui::node_of<&W::redo_pointer>);
    expect_delay(played, run, 2000.0, "redo");
    EXPECT_EQ(played.close(), 0);
}

#if !defined(_WIN32)
// A presets file dropped on the window is taken (the drop is accepted) and
// changes nothing: the parameters, the bank file and the running program.
TEST(EditorPlay, ADroppedPresetsFileChangesNothing) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    const auto before = played.next_metrics();
    ASSERT_TRUE(before) << run.session_log();
    const std::string bank_before = run.bank();
    const auto dropped = run.dir() / "tmp" / "dropped-presets.json";
    std::ofstream(dropped) << R"({"presets":[{"name":"Dropped","values":{"time":1.0,"mix":1.0}}]})";

    DragSource source(played.display_name());
    ASSERT_TRUE(source.ok());
    const auto out =
        source.drag(played.window_id(), {"text/uri-list"}, "file://" + dropped.string() + "\r\n");
    EXPECT_TRUE(out.status_accept);
    EXPECT_TRUE(out.data_requested);
    EXPECT_TRUE(out.finished_accept);
    played.picture("after-the-drop");

    EXPECT_FALSE(played.child().wait_for(std::chrono::seconds(1)).has_value())
        << "the drop ended the program";
    const auto after = played.next_metrics();
    ASSERT_TRUE(after) << run.session_log();
    EXPECT_EQ(after->delay_ms, before->delay_ms);
    EXPECT_EQ(after->mix, before->mix);
    EXPECT_EQ(after->tone_hz, before->tone_hz);
    EXPECT_EQ(run.bank(), bank_before);
    EXPECT_EQ(played.close(), 0);
}
#endif

} // namespace
} // namespace larkspur::test
