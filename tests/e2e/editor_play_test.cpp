// The program with its real window, played as a musician plays it, on both
// targets: on Linux it is heard through JACK (an impulse every 2.5 s and its
// echo), under Wine the same steps are judged by the session log's metrics
// rows and the bank file. Each step leaves a picture of the window in the
// test's output folder. One program run per group of steps.
#include <gtest/gtest.h>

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
