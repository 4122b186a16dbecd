#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/platform.h"
#include "tests/support/session_log_folder.h"
#include "plugin/larkspur_plugin.h"

namespace fs = std::filesystem;
using namespace larkspur;

namespace {

constexpr double kNoTempo = std::numeric_limits<double>::quiet_NaN();

// Each test reads the session log it alone wrote.
using PluginTest = test::SessionLogFolderTest;

void init(LarkspurPlugin& p, float rate, std::uint32_t block) {
    std::lock_guard lock(p.lock());
    p.initialize(rate, block);
    p.reset();
}

// Host-side buffers for one call.
struct Buffers {
    std::vector<std::vector<float>> main;
    std::vector<std::vector<float>> side;
    std::vector<std::span<float>> main_spans, side_spans;
    std::vector<ChannelSet> aux;

    Buffers(std::size_t channels, std::size_t frames, float value,
            std::optional<std::pair<std::size_t, std::size_t>> sidechain) {
        main.assign(channels, std::vector<float>(frames, value));
        for (auto& ch : main) {
            main_spans.emplace_back(ch);
        }
        if (sidechain) {
            side.assign(sidechain->first, std::vector<float>(sidechain->second, 0.0f));
            for (auto& ch : side) {
                side_spans.emplace_back(ch);
            }
            aux.emplace_back(side_spans);
        }
    }
    void run(LarkspurPlugin& p, double tempo = kNoTempo) { p.process(main_spans, aux, tempo); }
};

} // namespace

TEST_F(PluginTest, ConstructionState) {
    LarkspurPlugin p;
    EXPECT_EQ(p.max_block_size(), 512u);
    EXPECT_EQ(p.sample_rate(), 44100.0);
    EXPECT_EQ(p.scratch_frames(), 512u);
    EXPECT_EQ(p.meters().effective_source(), EffectiveSource::Internal);
    EXPECT_EQ(p.meters().reduction_db(), 0.0f);
    EXPECT_EQ(p.params()->param_map().size(), kParamCount);
    const std::string& text = p.library_text();
    if (p.native_table()) {
        EXPECT_NE(text.find(" (basics="), std::string::npos) << text;
        EXPECT_NE(text.find(" dsp="), std::string::npos) << text;
    } else {
        EXPECT_EQ(text, "no cargado");
    }
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "# Larkspur Neo 0.2.0 mira=" + text);
    EXPECT_EQ(lines[3], "epoch_ms,blocks,frames,sr,avg_us,max_us,peak,rms,gr_db,delay_ms,mix,tone_hz");
}

TEST_F(PluginTest, SecondInstanceSharesTheLogFile) {
    {
        LarkspurPlugin a;
        LarkspurPlugin b;
    }
    int sessions = 0;
    for (const auto& line : log_lines()) {
        sessions += line.rfind("# session ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(sessions, 2);
}

TEST_F(PluginTest, ScratchGrowsAndNeverShrinks) {
    LarkspurPlugin p;
    init(p, 48000.0f, 1024);
    EXPECT_EQ(p.max_block_size(), 1024u);
    EXPECT_EQ(p.sample_rate(), 48000.0);
    EXPECT_EQ(p.scratch_frames(), 1024u);
    init(p, 44100.0f, 256);
    EXPECT_EQ(p.max_block_size(), 256u);
    EXPECT_EQ(p.scratch_frames(), 1024u);
}

// One call of process with a given bus shape; what it must leave behind.
TEST_F(PluginTest, PerBlockEdgeCases) {
    struct Case {
        const char* name;
        bool bypass;
        std::size_t channels;
        std::size_t frames;
        std::optional<std::pair<std::size_t, std::size_t>> sidechain; // channels, frames
        std::uint64_t blocks;                                         // counted in the metrics
        std::uint64_t frames_counted;
    };
    const std::vector<Case> cases = {
        {"bypass", true, 2, 256, std::pair<std::size_t, std::size_t>{2, 256}, 0, 0},
        {"one channel", false, 1, 256, std::pair<std::size_t, std::size_t>{2, 256}, 0, 0},
        {"empty block", false, 2, 0, std::pair<std::size_t, std::size_t>{2, 0}, 0, 0},
        {"over-long block", false, 2, 700, std::pair<std::size_t, std::size_t>{2, 700}, 1, 512},
        {"no sidechain", false, 2, 256, std::nullopt, 1, 256},
        {"one-channel aux", false, 2, 256, std::pair<std::size_t, std::size_t>{1, 256}, 1, 256},
        {"short sidechain", false, 2, 256, std::pair<std::size_t, std::size_t>{2, 100}, 1, 100},
        {"empty sidechain", false, 2, 256, std::pair<std::size_t, std::size_t>{2, 0}, 0, 0},
        {"three channels", false, 3, 256, std::pair<std::size_t, std::size_t>{2, 256}, 1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LarkspurPlugin p;
        init(p, 44100.0f, 512);
        p.params()->at(ParamIndex::Bypass).set_bool(c.bypass);
        // mix 1 makes any processed frame differ from the input.
        p.params()->at(ParamIndex::Mix).set_float(1.0f);
        const float input = 0.25f;
        Buffers b(c.channels, c.frames, input, c.sidechain);
        b.run(p);
        MetricsSnapshot m = p.session_log()->metrics().take();
        EXPECT_EQ(m.blocks, c.blocks);
        EXPECT_EQ(m.frames, c.frames_counted);
        EXPECT_FALSE(std::isnan(m.rms));
        // Frames past the processed ones, and channels past the second, stay as the host filled them.
        for (std::size_t ch = 0; ch < c.channels; ++ch) {
            const std::size_t from = ch < 2 ? c.frames_counted : 0;
            for (std::size_t i = from; i < c.frames; ++i) {
                ASSERT_EQ(b.main[ch][i], input) << "channel " << ch << " frame " << i;
            }
        }
        if (c.blocks == 0) {
            EXPECT_EQ(p.meters().effective_source(), EffectiveSource::Internal);
            EXPECT_EQ(p.meters().reduction_db(), 0.0f);
        }
    }
}

TEST_F(PluginTest, SilenceAndConstantOutputMetrics) {
    LarkspurPlugin p;
    init(p, 44100.0f, 512);
    Buffers silent(2, 256, 0.0f, std::pair<std::size_t, std::size_t>{2, 256});
    silent.run(p, 120.0);
    MetricsSnapshot m = p.session_log()->metrics().take();
    EXPECT_EQ(m.blocks, 1u);
    EXPECT_EQ(m.frames, 256u);
    EXPECT_EQ(m.peak, 0.0f);
    EXPECT_EQ(m.rms, 0.0f);
    EXPECT_EQ(m.sample_rate, 44100.0f);
    EXPECT_FLOAT_EQ(m.delay_ms, 300.0f);
    EXPECT_FLOAT_EQ(m.mix, 0.28f);
    EXPECT_EQ(m.tone_hz, 5000.0f);

    // With the wet signal mixed out, the dry input is the output.
    p.params()->at(ParamIndex::Mix).set_float(0.0f);
    for (float a : {0.5f, -0.75f}) {
        Buffers constant(2, 256, a, std::pair<std::size_t, std::size_t>{2, 256});
        constant.run(p, 120.0);
        for (const auto& ch : constant.main) {
            for (float s : ch) {
                ASSERT_NEAR(s, a, 1e-6f);
            }
        }
        m = p.session_log()->metrics().take();
        EXPECT_NEAR(m.peak, std::fabs(a), 1e-6f);
        EXPECT_NEAR(m.rms, std::fabs(a), 1e-6f);
    }
}

TEST_F(PluginTest, PeakKeepsTheLargestAndRmsTheLastBlock) {
    LarkspurPlugin p;
    init(p, 44100.0f, 512);
    p.params()->at(ParamIndex::Mix).set_float(0.0f);
    Buffers loud(2, 128, 0.8f, std::nullopt);
    loud.run(p);
    Buffers quiet(2, 128, 0.1f, std::nullopt);
    quiet.run(p);
    MetricsSnapshot m = p.session_log()->metrics().take();
    EXPECT_EQ(m.blocks, 2u);
    EXPECT_EQ(m.frames, 256u);
    EXPECT_NEAR(m.peak, 0.8f, 1e-6f);
    EXPECT_NEAR(m.rms, 0.1f, 1e-6f);
    // Each block's processing time is measured (the log's avg_us and max_us):
    // real work takes some time, the longest block is at least the average and
    // never more than the sum of both.
    EXPECT_GT(m.busy_ns, 0u);
    EXPECT_GT(m.max_ns, 0u);
    EXPECT_GE(m.max_ns * m.blocks, m.busy_ns);
    EXPECT_LE(m.max_ns, m.busy_ns);
}

// A state load initialises and resets again with the same rate and block
// size: the echoes in the delay memories are gone and the meters read 1 and 0.
TEST_F(PluginTest, ReinitialiseWithSameSettingsClearsEchoesAndMeters) {
    LarkspurPlugin p;
    init(p, 44100.0f, 256);
    auto& params = *p.params();
    params.at(ParamIndex::Mix).set_float(1.0f);
    params.at(ParamIndex::Time).set_float(0.02f); // 882 frames
    params.at(ParamIndex::Feedback).set_float(0.9f);
    Buffers impulse(2, 256, 0.0f, std::pair<std::size_t, std::size_t>{2, 256});
    impulse.main[0][0] = 1.0f;
    impulse.main[1][0] = 1.0f;
    impulse.run(p);
    float heard = 0.0f;
    for (int i = 0; i < 8; ++i) {
        Buffers silent(2, 256, 0.0f, std::pair<std::size_t, std::size_t>{2, 256});
        silent.run(p);
        for (float s : silent.main[0]) {
            heard = std::max(heard, std::fabs(s));
        }
    }
    ASSERT_GT(heard, 0.01f) << "the impulse should echo";

    p.meters().gain_reduction_db->store(7.0f);
    p.meters().source->store(0);
    init(p, 44100.0f, 256);
    EXPECT_EQ(p.meters().effective_source(), EffectiveSource::Internal);
    EXPECT_EQ(p.meters().reduction_db(), 0.0f);
    for (int i = 0; i < 8; ++i) {
        Buffers silent(2, 256, 0.0f, std::pair<std::size_t, std::size_t>{2, 256});
        silent.run(p);
        for (float s : silent.main[0]) {
            ASSERT_EQ(s, 0.0f);
        }
    }
}

#if !defined(_WIN32)
// However many instances a process builds, a panic reaches the log once.
using PluginDeathTest = PluginTest;
TEST_F(PluginDeathTest, SecondInstanceKeepsOnePanicHook) {
    EXPECT_DEATH(
        {
            LarkspurPlugin a;
            LarkspurPlugin b;
            fatal("broken block order");
        },
        "\\[LarkspurNeo\\] PANIC broken block order at ");
    int panics = 0;
    for (const auto& line : log_lines()) {
        panics += line.find(" ms PANIC broken block order at ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(panics, 1);
}
#endif

// A host (or a backend) that hands the plugin a rate no device runs at: the
// engine runs at its nearest usable rate instead of sizing buffers from it,
// with every feature on, and what it plays stays finite.
TEST_F(PluginTest, UnusableRatesStillProcess) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float rate : {1e30f, 3e9f, inf, std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
        SCOPED_TRACE(rate);
        LarkspurPlugin p;
        init(p, rate, 64);
        auto& params = *p.params();
        params.at(ParamIndex::Mix).set_float(1.0f);
        params.at(ParamIndex::Feedback).set_float(0.9f);
        params.at(ParamIndex::Reverse).set_bool(true);
        params.at(ParamIndex::Gate).set_bool(true);
        params.at(ParamIndex::PingPong).set_bool(true);
        params.at(ParamIndex::VolDepth).set_float(1.0f);
        params.at(ParamIndex::FilterDepth).set_float(1.0f);
        params.at(ParamIndex::PanDepth).set_float(1.0f);
        params.at(ParamIndex::SidechainAmount).set_float(1.0f);
        Buffers b(2, 64, 0.5f, std::pair<std::size_t, std::size_t>{2, 64});
        for (int i = 0; i < 4; ++i) {
            b.run(p, 120.0);
        }
        for (const auto& ch : b.main) {
            for (float v : ch) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}

// A feedback above 1 used to settle near +49 dBFS (against a hard limit at
// +60 dB in the loop): loud enough to hurt ears and speakers. With the gains at
// 0 dB and any other setting, a full-scale input never comes out above +12 dBFS.
TEST_F(PluginTest, RunawayFeedbackStaysBelowTwelveDecibelsOverFullScale) {
    const double ceiling = std::pow(10.0, 12.0 / 20.0);
    struct Case {
        const char* name;
        bool ping_pong, reverse, filter_env, pan;
        float drive, time;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, 0.0f, 0.05f},
        {"driven ping-pong", true, false, false, false, 1.0f, 0.03f},
        {"reverse", false, true, false, false, 0.5f, 0.2f},
        {"filter envelope and pan", false, false, true, true, 1.0f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LarkspurPlugin p;
        init(p, 48000.0f, 512);
        auto& params = *p.params();
        params.at(ParamIndex::Feedback).set_float(1.1f);
        params.at(ParamIndex::Mix).set_float(1.0f);
        params.at(ParamIndex::Tone).set_float(20000.0f);
        params.at(ParamIndex::Time).set_float(c.time);
        params.at(ParamIndex::Drive).set_float(c.drive);
        params.at(ParamIndex::PingPong).set_bool(c.ping_pong);
        params.at(ParamIndex::Reverse).set_bool(c.reverse);
        if (c.filter_env) params.at(ParamIndex::FilterDepth).set_float(1.0f);
        if (c.pan) params.at(ParamIndex::PanDepth).set_float(1.0f);
        double largest = 0.0;
        std::size_t frame = 0;
        for (int block = 0; block < 480; ++block) { // about 5 s
            Buffers b(2, 512, 0.0f, std::pair<std::size_t, std::size_t>{2, 512});
            for (std::size_t i = 0; i < 512; ++i, ++frame) {
                // A full-scale square at 110 Hz, the loudest a finite input within 1 gets.
                const float v = (frame / 218) % 2 == 0 ? 1.0f : -1.0f;
                b.main[0][i] = v;
                b.main[1][i] = block % 2 == 0 ? v : -v;
            }
            b.run(p, 120.0);
            for (const auto& ch : b.main) {
                for (float v : ch) {
                    ASSERT_TRUE(std::isfinite(v));
                    largest = std::max(largest, static_cast<double>(std::fabs(v)));
                }
            }
        }
        EXPECT_LE(largest, ceiling);
        EXPECT_GT(largest, 1.0) << "the runaway is still heard as loud";
    }
}

// One NaN or infinite sample, on the main input or the sidechain, used to stay
// in the follower (ducking gone until a reset) and in listen mode in the output.
TEST_F(PluginTest, NonFiniteInputSamplesCountAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (bool on_sidechain : {false, true}) {
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(std::string(on_sidechain ? "sidechain " : "main ") + std::to_string(bad));
            LarkspurPlugin p;
            init(p, 48000.0f, 256);
            auto& params = *p.params();
            params.at(ParamIndex::Mix).set_float(1.0f);
            params.at(ParamIndex::SidechainAmount).set_float(12.0f);
            params.at(ParamIndex::SidechainSource).set_int(on_sidechain ? 2 : 1);
            auto loud_block = [&](bool poisoned) {
                Buffers b(2, 256, 0.0f, std::pair<std::size_t, std::size_t>{2, 256});
                for (std::size_t i = 0; i < 256; ++i) {
                    const float v = (i / 24) % 2 == 0 ? 0.9f : -0.9f;
                    b.main[0][i] = b.main[1][i] = v;
                    b.side[0][i] = b.side[1][i] = v;
                }
                if (poisoned) (on_sidechain ? b.side : b.main)[0][100] = bad;
                b.run(p, 120.0);
                return b;
            };
            for (int i = 0; i < 40; ++i) (void)loud_block(false);
            const float reduction_before = p.meters().reduction_db();
            (void)loud_block(true);
            for (int i = 0; i < 40; ++i) {
                Buffers after = loud_block(false);
                for (const auto& ch : after.main) {
                    for (float v : ch) ASSERT_TRUE(std::isfinite(v));
                }
            }
            EXPECT_TRUE(std::isfinite(p.meters().reduction_db()));
            EXPECT_GT(reduction_before, 0.0f) << "the loud input ducks";
            EXPECT_NEAR(p.meters().reduction_db(), reduction_before, 1.0f)
                << "and still ducks after the bad sample";

            // Listen mode plays the detector: finite right after the bad sample.
            params.at(ParamIndex::SidechainListen).set_bool(true);
            Buffers listened = loud_block(true);
            for (const auto& ch : listened.main) {
                for (float v : ch) ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}
