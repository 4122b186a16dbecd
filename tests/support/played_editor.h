// One run of the built program with its real editor window, played as a
// musician plays it: on Linux on a private X server, its audio on the test
// JACK server (an impulse every 2.5 s in, the output recorded); under Wine on
// the shared desktop (holding the display lock) with the dummy backend. Clicks
// land where a headless MainWindow of the same library has the item, plus the
// window's screen origin; the pointer, wheel and keys go through xdotool; the
// window's pixels are written as a PNG at every step.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/editor_places.h"
#include "tests/support/program_run.h"
#include "tests/support/program_window.h"
#include "tests/support/subprocess.h"
#include "tests/support/test_output.h"
#include "tests/support/xdo_input.h"

#if defined(_WIN32)
#include "tests/support/display_lock.h"
#else
#include "tests/support/jack_rig.h"
#include "tests/support/private_x_display.h"
#endif

namespace larkspur::test {

inline constexpr const char* kEditorTitle = "Kelvar Larkspur Neo";

inline bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

// What the recording holds after one input impulse: where its first echo
// came, and how loud, relative to the dry impulse.
struct Heard {
    double delay_ms = 0;
    double echo_level = 0;
    double dry_level = 0;
};

class PlayedEditor {
public:
    static constexpr double kImpulsePeriodS = 2.5;

    // The program on `run`'s folders, its window up and drawn.
    explicit PlayedEditor(ProgramRun& run) : run_(run), pictures_(test_output_dir()) { start(); }
    ~PlayedEditor() {
        if (child_ && !child_->wait_for(std::chrono::milliseconds(0)).has_value()) {
            std::ofstream(run_.stop_file()) << "stop";
            (void)child_->wait_for(std::chrono::seconds(10));
        }
    }
    PlayedEditor(const PlayedEditor&) = delete;
    PlayedEditor& operator=(const PlayedEditor&) = delete;

    void start() {
        std::vector<std::string> args{"-b", "dummy"};
        std::optional<std::string> display, server;
        // Skipped only where the machine has no display to give the program,
        // decided before it starts; with one, a window that does not come is
        // a failure.
#if defined(_WIN32)
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY"))
            return skip("no test display (LARKSPUR_TEST_DISPLAY)");
        lock_ = std::make_unique<DisplayLock>();
        if (!lock_->acquired()) return fail("the test display stayed busy");
        display = platform::get_env("DISPLAY");
#else
        if (!PrivateXDisplay::available()) return skip("no Xvfb to give the program a display");
        display_ = std::make_unique<PrivateXDisplay>();
        if (!display_->name()) return fail("the private X server did not come up");
        display = display_->name();
        if (jack_tests_enabled()) {
            const double rate = 48000;
            std::vector<float> impulse(std::size_t(kImpulsePeriodS * rate), 0.0f);
            impulse[100] = 1.0f;
            rig_ = std::make_unique<Rig>(std::size_t(150 * rate));
            if (!rig_->ok()) return fail("the JACK rig did not open");
            rig_->src->set_signal(0, impulse, true);
            rig_->src->set_signal(1, impulse, true);
            if (!rig_->src->activate() || !rig_->sink->activate()) return fail("the JACK rig did not start");
            server = platform::get_env("JACK_DEFAULT_SERVER").value_or("default");
            args = {"-b", "jack", "--connect-jack-inputs", rig_->inputs_option()};
        }
#endif
        if (!XdoInput::available()) return skip("no xdotool to play the window with");
        input_ = XdoInput(display);
#if defined(_WIN32)
        // The shared display: a test before may have left the focus on no window.
        input_.give_focus_to_pointer();
#endif
        std::string error;
        child_ = ChildProcess::spawn(built_program("larkspur_neo_standalone"), args,
                                     run_.env(display, server), error);
        if (!child_) return fail(error);
        if (!within(std::chrono::seconds(30), [&] { return (window_ = find_window()).has_value(); }))
            return fail("the window never appeared\n" + child_->stderr_text());
#if !defined(_WIN32)
        if (rig_ && !rig_->start())
            return fail("the program's ports never connected\n" + child_->stderr_text());
#endif
        if (!places_.ok()) return fail("no headless window to ask for places");
        // The first frame is on the screen once the window holds more than one colour.
        if (!within(std::chrono::seconds(30), [&] {
                const ui::paint::Image shot = window_->capture();
                const std::size_t n = std::size_t(shot.width()) * std::size_t(shot.height());
                for (std::size_t i = 1; i < n; ++i)
                    if (shot.data()[i] != shot.data()[0]) return true;
                return false;
            }))
            return fail("the window never showed a picture");
        settle(300);
        ready_ = true;
    }

    // False with the reason in why() when the run could not be set up; skipped()
    // when the machine lacks what it needs.
    bool ready() const {
        return ready_;
    }
    bool skipped() const {
        return skipped_;
    }
    const std::string& why() const {
        return why_;
    }
    bool hears() const {
#if defined(_WIN32)
        return false;
#else
        return rig_ != nullptr;
#endif
    }
    ChildProcess& child() {
        return *child_;
    }
    EditorPlaces& places() {
        return places_;
    }
    XdoInput& input() {
        return input_;
    }

    // The screen point of a window point.
    std::pair<int, int> screen(std::pair<int, int> window_point) const {
        const auto [ox, oy] = window_->origin();
        return {ox + window_point.first, oy + window_point.second};
    }
    void move_to(std::uint32_t node) {
        const auto [x, y] = screen(places_.centre(node));
        input_.move(x, y);
    }
    // A press and release without moving: the item takes the focus.
    void click(std::uint32_t node) {
        move_to(node);
        input_.click();
        settle();
    }
    // The same at the centre of a place the headless window reported.
    void click_at(ui::paint::RectF window_rect) {
        const auto [x, y] = screen(EditorPlaces::centre_of(window_rect));
        input_.move(x, y);
        input_.click();
        settle();
    }
    void settle(int ms = 250) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // The window's pixels now, written as <step>.png; the image for probing.
    ui::paint::Image picture(const std::string& step) {
        settle(150);
        ui::paint::Image shot = window_->capture();
        const auto written = shot.write_png(pictures_ / (step + ".png"));
        EXPECT_TRUE(written.ok()) << step;
        return shot;
    }

    // The window's pixels once `shows` holds of them (the window draws a change
    // on its next frame, which under load may come late), or the last ones
    // taken when `limit` ran out; written as <step>.png either way.
    ui::paint::Image picture_when(const std::string& step,
                                  const std::function<bool(const ui::paint::Image&)>& shows,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        settle(150);
        ui::paint::Image shot = window_->capture();
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!shows(shot) && std::chrono::steady_clock::now() < end) {
            settle(100);
            shot = window_->capture();
        }
        const auto written = shot.write_png(pictures_ / (step + ".png"));
        EXPECT_TRUE(written.ok()) << step;
        return shot;
    }

    // The first metrics row written after this call that `accept` takes.
    std::optional<MetricsRow> metrics_when(const std::function<bool(const MetricsRow&)>& accept,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const std::size_t seen = run_.metrics().size();
        std::optional<MetricsRow> found;
        within(limit, [&] {
            const auto rows = run_.metrics();
            for (std::size_t i = seen; i < rows.size(); ++i)
                if (accept(rows[i])) found = rows[i];
            return found.has_value();
        });
        return found;
    }
    // The next row whose delay_ms is `ms` (to within half a millisecond: the
    // row has one decimal, the design's values are whole milliseconds).
    std::optional<MetricsRow> delay_settles_at(double ms) {
        return metrics_when([ms](const MetricsRow& r) { return std::abs(r.delay_ms - ms) < 0.55; });
    }
    // Any fresh row (what the program runs with now).
    std::optional<MetricsRow> next_metrics(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return metrics_when([](const MetricsRow&) { return true; }, limit);
    }

#if !defined(_WIN32)
    // The first whole impulse period recorded from now on: the dry impulse and
    // the loudest sample after it (the first echo: later ones are quieter).
    std::optional<Heard> listen() {
        const auto& ref = rig_->sink->recording(0);
        const auto& out = rig_->sink->recording(1);
        const double rate = rig_->sink->sample_rate();
        const auto period = std::size_t(kImpulsePeriodS * rate);
        const std::size_t from = rig_->sink->recorded();
        if (!wait_until([&] { return rig_->sink->recorded() >= from + 2 * period + 4096; }, 20000))
            return std::nullopt;
        const std::size_t at = first_above(ref, from, from + period, 0.5f);
        if (at >= from + period) return std::nullopt;
        // Under load the server may hand us the output a cycle late or early.
        const std::size_t dry = first_above(out, at > 2048 ? at - 2048 : 0, at + 2048, 0.5f);
        if (dry >= at + 2048) return std::nullopt;
        // Clear of the next dry impulse, which a late or early cycle may move,
        // and which cycles the server dropped bring closer: where the
        // reference has its next impulse, the output has its next dry one.
        std::size_t end = dry + period - 4096;
        const std::size_t next = first_above(ref, at + 4096, from + 2 * period, 0.5f);
        if (next < from + 2 * period) {
            const auto next_dry = std::ptrdiff_t(next) + (std::ptrdiff_t(dry) - std::ptrdiff_t(at)) - 2048;
            if (next_dry > std::ptrdiff_t(dry) + 64) end = std::min(end, std::size_t(next_dry));
        }
        const std::size_t echo = peak_at(out, dry + 32, end);
        Heard h;
        h.delay_ms = double(echo - dry) * 1000.0 / rate;
        h.echo_level = std::abs(out[echo]);
        h.dry_level = std::abs(out[dry]);
        return h;
    }
    const std::string& display_name() const {
        return *display_->name();
    }
    Window window_id() const {
        return window_->id();
    }
    std::size_t jack_period() const {
        return rig_->src->buffer_size();
    }
    double sample_rate() const {
        return rig_->sink->sample_rate();
    }
#endif

    // Closes the window as its close box would; the exit code.
    std::optional<int> close() {
        window_->request_close();
        auto code = child_->wait_for(std::chrono::seconds(15));
        if (!code) {
            std::cerr << "the program did not end within 15 s of its close\n"
                      << child_->thread_stacks() << std::flush;
        }
        return code;
    }

private:
    void skip(const std::string& why) {
        skipped_ = true;
        why_ = why;
    }
    void fail(const std::string& why) {
        why_ = why;
    }
    std::optional<ProgramWindow> find_window() {
#if defined(_WIN32)
        return ProgramWindow::find(child_->id(), L"Kelvar Larkspur Neo");
#else
        return ProgramWindow::find(*display_, kEditorTitle);
#endif
    }

    ProgramRun& run_;
    std::filesystem::path pictures_;
#if defined(_WIN32)
    std::unique_ptr<DisplayLock> lock_;
#else
    std::unique_ptr<PrivateXDisplay> display_;
    std::unique_ptr<Rig> rig_;
#endif
    XdoInput input_;
    EditorPlaces places_;
    std::unique_ptr<ChildProcess> child_;
    std::optional<ProgramWindow> window_;
    bool ready_ = false;
    bool skipped_ = false;
    std::string why_;
};

#define LARKSPUR_PLAY_OR_SKIP(played)                                                                        \
    do {                                                                                                     \
        if ((played).skipped()) GTEST_SKIP() << (played).why();                                              \
        ASSERT_TRUE((played).ready()) << (played).why();                                                     \
    } while (0)

} // namespace larkspur::test
