// The program with its real window, played as a musician plays it, on both
// targets: on Linux it is heard through JACK (an impulse every 2.5 s and its
// echo), under Wine the same steps are judged by the session log's metrics
// rows and the bank file. Each step leaves a picture of the window in the
// test's output folder. One program run per group of steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "editor_kit/presets/factory_presets.h"
#include "editor_kit/presets/preset_bank_file.h"
#include "plugin/plugin_params.h"
#include "tests/support/played_editor.h"

#include "tests/support/drag_outcome.h"

#if defined(_WIN32)
#include "tests/support/host_shell.h"
#else
#include "tests/support/x11_clipboard_owner.h"
#include "tests/support/xdnd_drag_source.h"
#endif

namespace larkspur::test {
namespace {

using W = ui::MainWindowItems;

#if !defined(_WIN32)
// The first echo of the next impulse comes `ms` after the dry one, within one
// period of the server (a cycle handed late or early), and is clearly heard.
// A loaded machine's dummy server drops whole cycles now and then, which
// shortens what the recording holds by whole periods: of three impulses one
// must come whole.
void expect_echo(PlayedEditor& played, double ms) {
    const double slack = 1000.0 * double(played.jack_period()) / played.sample_rate();
    std::optional<Heard> heard;
    for (int attempt = 0; attempt < 3; ++attempt) {
        heard = played.listen();
        ASSERT_TRUE(heard) << "no impulse in the recording";
        if (std::abs(heard->delay_ms - ms) <= slack) break;
    }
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
// The picture comes after the log's row, when the window has long drawn the change.
void expect_delay(PlayedEditor& played, ProgramRun& run, double ms, const std::string& step) {
    EXPECT_TRUE(played.delay_settles_at(ms))
        << step << ": the log's delay_ms never reached " << ms << "\n"
        << run.session_log().substr(run.session_log().size() > 2000 ? run.session_log().size() - 2000 : 0);
    played.picture(step);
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

// How far two colours are apart: the sum of the channels' differences.
int colour_distance(ui::Color p, ui::Color c) {
    return std::abs(int(p.r) - int(c.r)) + std::abs(int(p.g) - int(c.g)) + std::abs(int(p.b) - int(c.b));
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
    const auto magenta_in = [&](const ui::paint::Image& shot) {
        return pixels_near(shot, toggle, 3, magenta);
    };
    const auto off = [&](const ui::paint::Image& shot) { return magenta_in(shot) == 0; };
    const auto on = [&](const ui::paint::Image& shot) { return magenta_in(shot) > 20; };
    EXPECT_TRUE(off(played.picture("bypass-off")));

    played.click(ui::node_of<&W::bypass_toggle, &BypassToggle::pointer>);
    played.move_to(ui::node_of<&W::title>); // the pointer off the toggle: no hover colours
    EXPECT_TRUE(on(played.picture_when("bypass-on", on))) << "no magenta border";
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
    EXPECT_TRUE(off(played.picture_when("bypass-off-again", off)));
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
    // Violet here is what the thin border, the tint and the faint glow leave
    // once blended at 0.8: red and blue well above green (the cyan focus ring
    // lies over the border, the navy background is blue alone).
    const auto violet_in = [&](const ui::paint::Image& shot) {
        int count = 0;
        for (int y = int(toggle.y - 3); y < int(toggle.y + toggle.height + 3); ++y)
            for (int x = int(toggle.x - 3); x < int(toggle.x + toggle.width + 3); ++x) {
                const ui::Color p = shot.pixel(x, y);
                if (int(p.r) - int(p.g) > 25 && int(p.b) - int(p.g) > 40) ++count;
            }
        return count;
    };
    const int violet_at_a = violet_in(played.picture("slot-a"));
    const auto at_b_shown = [&](const ui::paint::Image& shot) { return violet_in(shot) > violet_at_a + 20; };
    const auto at_a_shown = [&](const ui::paint::Image& shot) { return violet_in(shot) <= violet_at_a + 5; };

    played.click(ui::node_of<&W::ab_toggle, &AbToggle::pointer>);
    played.move_to(ui::node_of<&W::title>);
    EXPECT_TRUE(at_b_shown(played.picture_when("slot-b", at_b_shown))) << "no violet border and glow on B";
    const auto at_b = played.next_metrics();
    ASSERT_TRUE(at_b);
    EXPECT_EQ(at_b->delay_ms, before->delay_ms);
    EXPECT_EQ(at_b->mix, before->mix);
    EXPECT_EQ(at_b->tone_hz, before->tone_hz);

    played.click(ui::node_of<&W::ab_toggle, &AbToggle::pointer>);
    played.move_to(ui::node_of<&W::title>);
    EXPECT_TRUE(at_a_shown(played.picture_when("slot-a-again", at_a_shown)));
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

// What the log's metrics rows show of a preset: delay, mix and tone.
struct Sound {
    double delay_ms = 0, mix = 0, tone_hz = 0;
};

double plain(std::string_view id, float normalized) {
    for (const ParamInfo& info : param_infos())
        if (info.id == id) return denormalize_value(info, normalized);
    return 0.0;
}

// The sound of factory preset `i`, from the library's table (each of the
// presets played here sets all three).
Sound factory_sound(std::size_t i) {
    Sound s;
    for (const PresetEntry& e : FACTORY_PRESETS.at(i).entries) {
        if (e.id == "time") s.delay_ms = 1000.0 * plain(e.id, e.value);
        if (e.id == "mix") s.mix = plain(e.id, e.value);
        if (e.id == "tone") s.tone_hz = plain(e.id, e.value);
    }
    return s;
}

// The log settles at `sound` (a row holds one decimal of delay, three of mix
// and whole hertz); on Linux the echo is heard there.
void expect_sound(PlayedEditor& played, ProgramRun& run, Sound sound, const std::string& step) {
    const auto row = played.metrics_when([&](const MetricsRow& r) {
        return std::abs(r.delay_ms - sound.delay_ms) < 0.55 && std::abs(r.mix - sound.mix) < 0.0015 &&
               std::abs(r.tone_hz - sound.tone_hz) < 1.0;
    });
    EXPECT_TRUE(row) << step << ": the log never showed " << sound.delay_ms << " ms, mix " << sound.mix
                     << ", " << sound.tone_hz << " Hz\n"
                     << run.session_log().substr(
                            run.session_log().size() > 2000 ? run.session_log().size() - 2000 : 0);
    played.picture(step);
#if !defined(_WIN32)
    if (row && played.hears()) expect_echo(played, sound.delay_ms);
#endif
}

// The open menu, judged from its picture: every one of the `shown` rows of
// `count` holds text brighter than the panel, and under the last shown row
// the panel has ended (more rows than fit scroll).
void expect_menu_rows(PlayedEditor& played, int count, int shown, const std::string& step) {
    const ui::Color panel = ui::Color::rgb(0x151426);
    std::vector<ui::paint::RectF> rows;
    for (int i = 0; i < shown; ++i) rows.push_back(played.places().preset_row(count, i));
    const auto named = [&](const ui::paint::Image& shot, ui::paint::RectF row) {
        int bright = 0;
        for (int y = int(row.y); y < int(row.y + row.height); ++y)
            for (int x = int(row.x); x < int(row.x + row.width); ++x) {
                const ui::Color p = shot.pixel(x, y);
                if (int(p.r) + int(p.g) + int(p.b) > 3 * 110) ++bright;
            }
        return bright > 10;
    };
    const ui::paint::RectF last = rows.back();
    // The panel's fill is drawn exact; the SIDECHAIN panel under the popup's
    // end is only 8 away from it.
    const auto on_panel = [&](const ui::paint::Image& shot, float y) {
        return colour_distance(shot.pixel(int(last.x + last.width - 4), int(y)), panel) <= 4;
    };
    const ui::paint::Image shot = played.picture_when(step, [&](const ui::paint::Image& s) {
        return named(s, rows.front()) && named(s, last) && on_panel(s, last.y + last.height / 2);
    });
    for (int i = 0; i < shown; ++i)
        EXPECT_TRUE(named(shot, rows[std::size_t(i)])) << step << ": row " << i << " shows no name";
    EXPECT_TRUE(on_panel(shot, last.y + last.height / 2)) << step << ": the last row is not on the panel";
    // (Under a longer list's end lies the envelopes' panel, of much the same colour.)
    if (shown == count && count == int(FACTORY_PRESETS.size()) + 1) {
        EXPECT_FALSE(on_panel(shot, last.y + last.height + 12))
            << step << ": the panel goes on under the last row";
    }
}

const Preset* find_preset(const std::vector<Preset>& bank, const std::string& name) {
    for (const Preset& p : bank)
        if (p.name == name) return &p;
    return nullptr;
}

using SaveBox = ui::PresetNameEditor;

// The menu opened from the preset name, a factory row chosen and stepped
// with the chevrons; a typed name saved and an untyped one; after a restart
// in the same folders the saved preset is in the menu and brings its sound.
TEST(EditorPlay, PresetsAreChosenSteppedSavedAndFoundAfterARestart) {
    constexpr int factory_rows = 1 + int(FACTORY_PRESETS.size()); // "Init Echo" first
    ProgramRun run("larkspur-e2e-play");
    {
        PlayedEditor played(run);
        LARKSPUR_PLAY_OR_SKIP(played);
        ASSERT_TRUE(played.delay_settles_at(300.0)) << run.session_log();
        played.click(ui::node_of<&W::name_pointer>);
        expect_menu_rows(played, factory_rows, factory_rows, "preset-menu");

        played.click_at(played.places().preset_row(factory_rows, 1));
        expect_sound(played, run, factory_sound(0), "factory-row-1");
        played.click(ui::node_of<&W::next_pointer>);
        expect_sound(played, run, factory_sound(1), "chevron-right");
        played.click(ui::node_of<&W::previous_pointer>);
        expect_sound(played, run, factory_sound(0), "chevron-left");

        played.click_at(played.places().save_box(ui::node_of<&SaveBox::field>));
        played.input().type("My Echo");
        played.picture("save-box-typed");
        played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
        ASSERT_TRUE(
            within(std::chrono::seconds(10),
                   [&] { return find_preset(load_preset_bank(run.bank_file()), "My Echo") != nullptr; }))
            << "no \"My Echo\" in the bank file\n"
            << run.bank();
        played.picture("saved-my-echo");
        // The field is empty again: SAVE now stores a generated name.
        played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
        EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
            return find_preset(load_preset_bank(run.bank_file()), "Preset 1") != nullptr;
        })) << run.bank();

        const auto bank = load_preset_bank(run.bank_file());
        const Preset* mine = find_preset(bank, "My Echo");
        ASSERT_NE(mine, nullptr);
        const Sound want = factory_sound(0);
        EXPECT_NEAR(1000.0 * mine->state.params.at("time").as_f32(), want.delay_ms, 0.01);
        EXPECT_NEAR(mine->state.params.at("mix").as_f32(), want.mix, 1e-4);
        EXPECT_NEAR(mine->state.params.at("tone").as_f32(), want.tone_hz, 0.01);
        EXPECT_EQ(played.close(), 0);
    }
    PlayedEditor again(run);
    LARKSPUR_PLAY_OR_SKIP(again);
    ASSERT_TRUE(again.delay_settles_at(300.0)) << run.session_log();
    again.click(ui::node_of<&W::name_pointer>);
    // "My Echo" is row 14, the last the list shows (more scroll).
    constexpr int saved = 2;
    expect_menu_rows(again, factory_rows + saved, factory_rows + 1, "preset-menu-after-restart");
    again.click_at(again.places().preset_row(factory_rows + saved, factory_rows));
    expect_sound(again, run, factory_sound(0), "my-echo-after-restart");
    EXPECT_EQ(again.close(), 0);
}

#if !defined(_WIN32)
// A name pasted from another program whose text has bytes that are no UTF-8
// and a control character: the field holds it as the bank file stores it, so
// saving it three times keeps one preset (the raw bytes compared with the
// stored name once made a new preset at every save).
TEST(EditorPlay, APastedNameWithBadBytesIsSavedAsOnePreset) {
    ProgramRun run("larkspur-e2e-play");
    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    X11ClipboardOwner owner(played.display_name(), "Dub\xFF Pocket\x1B");
    ASSERT_TRUE(owner.ok());
    owner.serve_in_background();
    const std::string stored = "Dub\xEF\xBF\xBD Pocket";
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        const int requests = owner.requests();
        played.click_at(played.places().save_box(ui::node_of<&SaveBox::field>));
        played.input().key("ctrl+v");
        ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return owner.requests() > requests; }))
            << "the paste never asked the clipboard's owner";
        played.settle(500);
        if (save == 1) played.picture("pasted-name");
        played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
        ASSERT_TRUE(within(std::chrono::seconds(10), [&] {
            return find_preset(load_preset_bank(run.bank_file()), stored) != nullptr;
        })) << run.bank();
        played.settle(500);
    }
    const auto bank = load_preset_bank(run.bank_file());
    EXPECT_EQ(bank.size(), 1u) << run.bank();
    EXPECT_EQ(played.close(), 0);
}
#endif

// `file` dragged onto the program's window and dropped there. Under Wine the
// window is an X window of Wine's X11 driver, which takes the drag itself;
// the Windows test program cannot be an X client, so the drag comes from the
// helper that scripts/test builds, run through the host shell. nullopt with
// the reason in `why` when this machine has no way to drag.
std::optional<DragOutcome> drop_file(PlayedEditor& played, const std::filesystem::path& file,
                                     std::string& why) {
#if defined(_WIN32)
    (void)played; // the helper finds the window by its title
    const auto tool = platform::get_env("LARKSPUR_XDND_DROP");
    const auto display = platform::get_env("DISPLAY");
    const auto file_name = host_path(file);
    if (!tool || !display || !file_name) {
        why = "no X11 drag source for the window (not under Wine, or LARKSPUR_XDND_DROP unset)";
        return std::nullopt;
    }
    const auto dragged = run_host_output("'" + *tool + "' '" + *display + "' '" + kEditorTitle +
                                         "' text/uri-list 'file://" + *file_name + "'");
    const std::string& text = dragged.text;
    EXPECT_EQ(dragged.status, 0) << "the drag source: " << text;
    const auto said = [&](const std::string& key) { return text.find(key + "=1") != std::string::npos; };
    DragOutcome answer;
    answer.status_seen = said("status_seen");
    answer.status_accept = said("status_accept");
    answer.data_requested = said("data_requested");
    answer.finished_seen = said("finished_seen");
    answer.finished_accept = said("finished_accept");
    return answer;
#else
    DragSource source(played.display_name());
    if (!source.ok()) {
        why = "the drag source could not open the display";
        return std::nullopt;
    }
    return source.drag(played.window_id(), {"text/uri-list"}, "file://" + file.string() + "\r\n");
#endif
}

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

    std::string why;
    const auto answer = drop_file(played, dropped, why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_TRUE(answer->status_seen) << "the window never answered the drag";
    EXPECT_TRUE(answer->status_accept);
    EXPECT_TRUE(answer->data_requested);
    EXPECT_TRUE(answer->finished_seen);
    EXPECT_TRUE(answer->finished_accept);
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

} // namespace
} // namespace larkspur::test
