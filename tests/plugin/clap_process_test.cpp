/*
 * Drives clap_process on a real plugin the way a host would. HostCall owns the audio buffers and
 * points the CLAP structures at them, then the tests check the return code, the output samples and
 * the session's block metrics. The fixture builds a new plugin for each test with LOCALAPPDATA
 * aimed at a temporary folder, and init gives it a rate and a largest block length before anything
 * is processed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "plugin/clap_process.h"
#include "plugin/larkspur_plugin.h"

namespace fs = std::filesystem;
using namespace larkspur;

namespace {

class ClapProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::get_env("LOCALAPPDATA");
        dir_ = fs::temp_directory_path() / ("larkspur-clap-" + std::to_string(platform::monotonic_ns()));
        fs::create_directories(dir_);
        // Has to happen before the plugin is built, so that a lookup of the folder during
        // construction already finds the temporary one.
        platform::set_env("LOCALAPPDATA", dir_.string());
        plugin_ = std::make_unique<LarkspurPlugin>();
    }
    void TearDown() override {
        // The plugin goes first, while its folder and variable are still in place. On Windows a
        // file it held open could also keep the folder from being removed.
        plugin_.reset();
        platform::set_env("LOCALAPPDATA", saved_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void init(float rate, std::uint32_t block) {
        // The plugin is set up and reset under its own lock, as one step.
        std::lock_guard lock(plugin_->lock());
        plugin_->initialize(rate, block);
        plugin_->reset();
    }

    // Empty when the variable was not set, and restored to unset in that case.
    std::optional<std::string> saved_;
    fs::path dir_;
    std::unique_ptr<LarkspurPlugin> plugin_;
};

// The host's side of one call: separate input and output buses and an
// optional sidechain bus.
struct HostCall {
    // The pointer arrays and structures below point into this object's own members, so a HostCall
    // must stay where it was built and not be copied.
    std::vector<float> in_l, in_r, out_l, out_r, sc_l, sc_r;
    float* in_ptrs[2];
    float* out_ptrs[2];
    float* sc_ptrs[2];
    ClapAudioBuffer inputs[2]{};
    ClapAudioBuffer output{};
    ClapEventTransport transport{};
    ClapProcess process{};

    // The outputs start at -9, far from any expected sample, so a frame that was not written
    // stands out.
    HostCall(std::uint32_t frames, float value, bool sidechain, std::optional<double> tempo)
        : in_l(frames, value), in_r(frames, value), out_l(frames, -9.0f), out_r(frames, -9.0f),
          sc_l(frames, 0.0f), sc_r(frames, 0.0f) {
        in_ptrs[0] = in_l.data();
        in_ptrs[1] = in_r.data();
        out_ptrs[0] = out_l.data();
        out_ptrs[1] = out_r.data();
        sc_ptrs[0] = sc_l.data();
        sc_ptrs[1] = sc_r.data();
        inputs[0] = {in_ptrs, nullptr, 2, 0, 0};
        inputs[1] = {sc_ptrs, nullptr, 2, 0, 0};
        output = {out_ptrs, nullptr, 2, 0, 0};
        process.frames_count = frames;
        process.audio_inputs = inputs;
        // The sidechain buffers are always there, but the host announces the second bus only
        // through this count.
        process.audio_inputs_count = sidechain ? 2 : 1;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
        // Without a tempo the transport pointer stays null, as from a host that sends no transport
        // at all.
        if (tempo) {
            transport.header.size = sizeof transport;
            transport.flags = kClapTransportHasTempo;
            transport.tempo = *tempo;
            process.transport = &transport;
        }
    }
};

// The first frame whose level reaches `threshold`, from `from` on.
std::size_t first_loud(const std::vector<float>& x, std::size_t from, float threshold) {
    for (std::size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) >= threshold) {
            return i;
        }
    }
    // Nothing reached the threshold: the result is one past the last frame, not an error.
    return x.size();
}

} // namespace

TEST_F(ClapProcessTest, LongCallsAreCutIntoSubBlocks) {
    init(48000.0f, 512);
    // With no wet part the output is the input, so each frame can be checked against a known
    // value.
    plugin_->params()->at(ParamIndex::Mix).set_float(0.0f);
    HostCall call(1300, 0.5f, true, std::nullopt);
    EXPECT_EQ(clap_process(*plugin_, call.process), kClapProcessContinue);
    MetricsSnapshot m = plugin_->session_log()->metrics().take();
    // With blocks of at most 512 frames, 1300 are cut into 512, 512 and 276.
    EXPECT_EQ(m.blocks, 3u);
    EXPECT_EQ(m.frames, 1300u);
    // The whole call was processed: the dry input reached every output frame.
    for (std::size_t i = 0; i < 1300; ++i) {
        ASSERT_NEAR(call.out_l[i], 0.5f, 1e-6f) << i;
        ASSERT_NEAR(call.out_r[i], 0.5f, 1e-6f) << i;
    }
}

TEST_F(ClapProcessTest, BypassCopiesTheInputAndCountsNothing) {
    init(48000.0f, 512);
    plugin_->params()->at(ParamIndex::Bypass).set_bool(true);
    // Fully wet, so that if bypass were ignored the output could not equal the input.
    plugin_->params()->at(ParamIndex::Mix).set_float(1.0f);
    HostCall call(600, 0.25f, false, 100.0);
    EXPECT_EQ(clap_process(*plugin_, call.process), kClapProcessContinue);
    // Exact equality: bypass copies the samples and does no arithmetic on them.
    EXPECT_EQ(call.out_l, call.in_l);
    EXPECT_EQ(call.out_r, call.in_r);
    EXPECT_EQ(plugin_->session_log()->metrics().take().blocks, 0u);
}

TEST_F(ClapProcessTest, InPlaceBuffersAndNoOutputBus) {
    init(48000.0f, 256);
    plugin_->params()->at(ParamIndex::Mix).set_float(0.0f);
    HostCall call(256, 0.125f, false, std::nullopt);
    call.inputs[0].data32 = call.out_ptrs; // the host shares one buffer for both
    // The shared buffer still holds the -9 filling, so the input has to be written into it first.
    std::fill(call.out_l.begin(), call.out_l.end(), 0.125f);
    std::fill(call.out_r.begin(), call.out_r.end(), 0.125f);
    EXPECT_EQ(clap_process(*plugin_, call.process), kClapProcessContinue);
    EXPECT_NEAR(call.out_l[100], 0.125f, 1e-6f);

    // Only the count is changed. With no output bus there is nowhere to write, and the call must
    // answer with an error.
    call.process.audio_outputs_count = 0;
    EXPECT_EQ(clap_process(*plugin_, call.process), kClapProcessError);
}

// The synchronised delay follows the transport's tempo when it carries one,
// else the plugin's own bpm parameter (the host's tempo is NaN then).
TEST_F(ClapProcessTest, TempoComesFromTheTransportOrIsNotANumber) {
    struct Case {
        std::optional<double> transport_tempo;
        // A quarter note lasts 60 / tempo seconds: 0.25 s or 12000 frames at 240, and 0.5 s or
        // 24000 frames at 120.
        std::size_t echo_at; // a quarter note at 48 kHz
    };
    for (const Case& c : {Case{240.0, 12000}, Case{std::nullopt, 24000}}) {
        // Setting up again for each case drops what the delay still holds from the previous one.
        init(48000.0f, 512);
        auto& params = *plugin_->params();
        params.at(ParamIndex::Sync).set_bool(true);
        params.at(ParamIndex::Division).set_int(static_cast<int>(NoteDivision::Quarter));
        // Differs from the transport's 240, so the echo's place shows which of the two tempos was
        // used.
        params.at(ParamIndex::Bpm).set_float(120.0f);
        params.at(ParamIndex::Mix).set_float(1.0f);
        // No repeats and a wide open tone keep the echo a single sharp peak that is easy to find.
        params.at(ParamIndex::Feedback).set_float(0.0f);
        params.at(ParamIndex::Tone).set_float(20000.0f);
        HostCall call(30000, 0.0f, true, c.transport_tempo);
        call.in_l[0] = call.in_r[0] = 1.0f;
        clap_process(*plugin_, call.process);
        // The search starts at frame 64 to pass over the impulse itself, and the same number of
        // frames is allowed as tolerance for the echo.
        const std::size_t at = first_loud(call.out_l, 64, 0.05f);
        EXPECT_NEAR(static_cast<double>(at), static_cast<double>(c.echo_at), 64.0)
            << (c.transport_tempo ? "transport tempo" : "no transport");
    }
}
