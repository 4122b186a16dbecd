// Reference renders: the whole rack (echo block, then duck block) over a table
// of configurations, compared with renders kept in tests/data. They guard the
// sound while the audio road changes form for speed:
//   - probe samples (a thousand frames per configuration, both channels) must
//     stay within 3e-5 of the reference (relative above full scale, where a
//     float's own step is larger); the probes are the reference renders and are
//     not rewritten with the checksums;
//   - a checksum of every output sample must match exactly: a change of sound,
//     however small, is noticed and has to be recorded on purpose.
//
// To record the current renders' checksums (for this platform; the other
// platform's column is kept), run with LARKSPUR_WRITE_REFERENCE_RENDERS=1; the
// file is rewritten in place. A configuration with no stored probes gets its
// probes recorded at the same time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rack.h"
#include "native_test_support.h"
#include "plugin/duck_block.h"
#include "plugin/echo_block.h"

namespace larkspur {
namespace {

// The probe frames, strike lengths and checksums all depend on this rate, so changing it
// invalidates every stored reference.
constexpr double kRate = 48000.0;
constexpr std::size_t kLiveFrames = 3 * 48000; // then a second of silence: the tail
constexpr std::size_t kTotalFrames = 4 * 48000;
constexpr std::size_t kProbeFrames = 1000;
// 192000 / 1000 = 192 frames between probes. The division has no remainder, so the probes cover
// the whole render evenly.
constexpr std::size_t kProbeStride = kTotalFrames / kProbeFrames;
// Host block sizes, cycled: the long and the short ones musicians use, odd
// sizes and a single frame, so that work split by block or by chunk shows.
constexpr std::size_t kBlockSizes[] = {512, 64, 480, 1, 256, 333, 128};
constexpr double kTolerance = 3e-5;

#ifdef _WIN32
// Key of this platform's checksum column in the reference file. Just this column is compared and
// recorded; the probes are shared by both platforms.
constexpr const char* kPlatform = "windows";
#else
constexpr const char* kPlatform = "linux";
#endif

// Passed by reference to the per_block hook. render() advances index and frame; tempo keeps what a
// hook last wrote, and stays at 120 if none writes it.
struct BlockState {
    std::size_t index = 0; // block number
    std::size_t frame = 0; // first frame of the block
    double tempo = 120.0;
};

// One configuration. The name is also the key in the reference file, where it is read as a single
// word, so it must be unique and contain no spaces.
struct RenderCase {
    const char* name;
    // Runs once, before the first block.
    std::function<void(PluginParams&)> setup;
    // Called before every block; may change parameters and the host tempo.
    std::function<void(PluginParams&, BlockState&)> per_block;
    // When set, the case renders with the native table and fails if the libraries cannot be
    // loaded. Entries that leave it out render without the table.
    bool native = false;
};

// Drive and the pan, volume and filter depths default to 0, so they are raised here; otherwise the
// chosen wave and the envelopes would have nothing to act on. Source 2 is External, so the ducking
// is asked to follow the kick input.
void all_features(PluginParams& p, int wave) {
    p.at(ParamIndex::Drive).set_float(0.6f);
    p.at(ParamIndex::PingPong).set_bool(true);
    p.at(ParamIndex::PanWave).set_int(wave);
    p.at(ParamIndex::PanDepth).set_float(0.8f);
    p.at(ParamIndex::PanRate).set_float(3.7f);
    p.at(ParamIndex::VolDepth).set_float(0.7f);
    p.at(ParamIndex::FilterDepth).set_float(2.5f);
    p.at(ParamIndex::Gate).set_bool(true);
    p.at(ParamIndex::GatePattern).set_int(0xB6D5);
    p.at(ParamIndex::SidechainSource).set_int(2);
    p.at(ParamIndex::SidechainAmount).set_float(12.0f);
    p.at(ParamIndex::Feedback).set_float(0.7f);
}

// Built once, on first use. The order here is the order of lines in the reference file, and
// RendersRepeatExactly picks entry 1 by position, so an insertion at the front changes what that
// test covers.
const std::vector<RenderCase>& render_cases() {
    static const std::vector<RenderCase> cases = [] {
        std::vector<RenderCase> c;
        c.push_back({"defaults", [](PluginParams&) {}, nullptr});
        for (int wave = 0; wave < 6; ++wave) {
            // The names follow PanWave's index order, Sine to SampleHold. The cases keep the bare
            // pointers, which is fine because string literals live as long as the program.
            static const char* names[] = {"all_features_sine",     "all_features_triangle",
                                          "all_features_square",   "all_features_saw_up",
                                          "all_features_saw_down", "all_features_sample_hold"};
            // wave is captured by value: setup runs long after the loop variable is gone.
            c.push_back({names[wave], [wave](PluginParams& p) { all_features(p, wave); }, nullptr});
        }
        // Same settings as all_features_sine but with the native table, under a name of its own,
        // so each of the two has its own stored checksum.
        c.push_back({"all_features_native", [](PluginParams& p) { all_features(p, 0); }, nullptr, true});
        c.push_back({"reverse",
                     [](PluginParams& p) {
                         p.at(ParamIndex::Reverse).set_bool(true);
                         p.at(ParamIndex::Time).set_float(0.21f);
                         p.at(ParamIndex::Feedback).set_float(0.6f);
                     },
                     nullptr});
        c.push_back({"reverse_all_features",
                     [](PluginParams& p) {
                         all_features(p, 1);
                         p.at(ParamIndex::Reverse).set_bool(true);
                     },
                     nullptr});
        // The tempo changes at a block start, never inside a block: the first block starting at or
        // after frame 90000 is number 355, at frame 90013. That is still within the live input.
        c.push_back({"tempo_synced",
                     [](PluginParams& p) {
                         p.at(ParamIndex::Sync).set_bool(true);
                         p.at(ParamIndex::Division).set_int(2);
                         p.at(ParamIndex::Syncopated).set_bool(true);
                         p.at(ParamIndex::PanSync).set_bool(true);
                         p.at(ParamIndex::PanDivision).set_int(3);
                         p.at(ParamIndex::PanDepth).set_float(0.5f);
                         p.at(ParamIndex::Gate).set_bool(true);
                         p.at(ParamIndex::GateDivision).set_int(2);
                     },
                     [](PluginParams&, BlockState& b) { b.tempo = b.frame < 90000 ? 120.0 : 97.0; }});
        c.push_back({"time_sweep", [](PluginParams&) {},
                     [](PluginParams& p, BlockState& b) {
                         // Runs between 0.02 and 1.0 s and depends on the block number, so the
                         // time steps once per block whatever the block's length. It starts at
                         // 0.02, the parameter's minimum, and first peaks near block 157.
                         const double t =
                             0.02 + 0.98 * std::abs(std::sin(static_cast<double>(b.index) * 0.01));
                         p.at(ParamIndex::Time).set_float(static_cast<float>(t));
                     }});
        // The source is left at its default, 0 (Auto); the two cases after this one force Internal
        // and External.
        c.push_back({"sidechain_auto",
                     [](PluginParams& p) {
                         p.at(ParamIndex::SidechainAmount).set_float(18.0f);
                         p.at(ParamIndex::SidechainHp).set_float(20.0f);
                     },
                     nullptr});
        c.push_back({"sidechain_internal",
                     [](PluginParams& p) {
                         p.at(ParamIndex::SidechainSource).set_int(1);
                         p.at(ParamIndex::SidechainAmount).set_float(18.0f);
                         p.at(ParamIndex::SidechainAttack).set_float(0.5f);
                     },
                     nullptr});
        c.push_back({"sidechain_external",
                     [](PluginParams& p) {
                         p.at(ParamIndex::SidechainSource).set_int(2);
                         p.at(ParamIndex::SidechainAmount).set_float(24.0f);
                         p.at(ParamIndex::SidechainRelease).set_float(40.0f);
                         p.at(ParamIndex::Mix).set_float(0.6f);
                     },
                     nullptr});
        // The low cut of 300 Hz lies well above the 60 Hz kick, so the filter has a clear effect
        // on what is heard.
        c.push_back({"listen",
                     [](PluginParams& p) {
                         p.at(ParamIndex::SidechainSource).set_int(2);
                         p.at(ParamIndex::SidechainListen).set_bool(true);
                         p.at(ParamIndex::SidechainHp).set_float(300.0f);
                     },
                     nullptr});
        // Without ducking, nothing modulates the echo: these stay the same bit for bit.
        const auto plain = [](PluginParams& p) { p.at(ParamIndex::SidechainAmount).set_float(0.0f); };
        c.push_back({"plain_echo", plain, nullptr});
        // plain is captured by value because these setups outlive the initializer in which it is a
        // local.
        c.push_back({"plain_ping_pong",
                     [plain](PluginParams& p) {
                         plain(p);
                         p.at(ParamIndex::PingPong).set_bool(true);
                         p.at(ParamIndex::Feedback).set_float(0.8f);
                         p.at(ParamIndex::Tone).set_float(1200.0f);
                     },
                     nullptr});
        c.push_back({"plain_reverse",
                     [plain](PluginParams& p) {
                         plain(p);
                         p.at(ParamIndex::Reverse).set_bool(true);
                     },
                     nullptr});
        // Sweeps a little faster than time_sweep, with its first peak near block 121.
        c.push_back({"plain_time_sweep", plain, [](PluginParams& p, BlockState& b) {
                         const double t =
                             0.02 + 0.98 * std::abs(std::sin(static_cast<double>(b.index) * 0.013));
                         p.at(ParamIndex::Time).set_float(static_cast<float>(t));
                     }});
        // A quarter note lasts about 0.43 s at 140 and 0.54 s at 111, so the step at frame 100000
        // asks for a clearly longer echo while input is still playing.
        c.push_back({"plain_tempo_synced",
                     [plain](PluginParams& p) {
                         plain(p);
                         p.at(ParamIndex::Sync).set_bool(true);
                         p.at(ParamIndex::Division).set_int(0);
                     },
                     [](PluginParams&, BlockState& b) { b.tempo = b.frame < 100000 ? 140.0 : 111.0; }});
        // Feedback 1.1 is the parameter's maximum and above unity, so each repeat may come back
        // louder than the last, and 0.05 s allows about 80 repeats in the 4 s. The finite-sample
        // check in the test matters most for this case and the next.
        c.push_back({"runaway_feedback",
                     [](PluginParams& p) {
                         p.at(ParamIndex::Feedback).set_float(1.1f);
                         p.at(ParamIndex::Tone).set_float(20000.0f);
                         p.at(ParamIndex::Time).set_float(0.05f);
                         p.at(ParamIndex::Mix).set_float(0.5f);
                     },
                     nullptr});
        c.push_back({"runaway_feedback_driven",
                     [](PluginParams& p) {
                         p.at(ParamIndex::Feedback).set_float(1.1f);
                         p.at(ParamIndex::Drive).set_float(1.0f);
                         p.at(ParamIndex::PingPong).set_bool(true);
                         p.at(ParamIndex::Time).set_float(0.03f);
                     },
                     nullptr});
        return c;
    }();
    return cases;
}

struct Render {
    std::vector<float> left, right;
};

// The music-like input: a 220 Hz / 330 Hz tone struck every 250 ms and decaying,
// and a kick-like sidechain every 500 ms; silent after kLiveFrames.
float input_left(std::size_t i) {
    // The oscillator runs on from frame 0 while the decay restarts every 12000 frames. 220 Hz
    // makes exactly 55 cycles in 250 ms, so every strike begins at a zero crossing, without a
    // jump.
    const double t = static_cast<double>(i) / kRate;
    const double struck = static_cast<double>(i % 12000) / kRate;
    return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) * std::exp(-struck / 0.08));
}
float input_right(std::size_t i) {
    // 330 Hz makes 82.5 cycles per strike: still a zero crossing, but with the sign flipped each
    // time, so the channels never carry the same signal.
    const double t = static_cast<double>(i) / kRate;
    const double struck = static_cast<double>(i % 12000) / kRate;
    return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 330.0 * t) * std::exp(-struck / 0.08));
}
float input_kick(std::size_t i) {
    // Here the oscillator restarts together with the decay, so every kick is identical. By the
    // next one it has fallen to exp(-10), about 0.00005 of its start.
    const double kicked = static_cast<double>(i % 24000) / kRate;
    return static_cast<float>(0.8 * std::sin(2.0 * 3.141592653589793 * 60.0 * kicked) *
                              std::exp(-kicked / 0.05));
}

// Builds a new parameter set and rack for each call, so nothing carries over from one
// configuration to the next. Both blocks share params, which is how setup and per_block reach
// them. A null native is the normal case.
Render render(const RenderCase& rc, SharedNativeDspTable native) {
    auto params = PluginParams::create();
    engine::Rack rack;
    // The blocks are constructed at 44100 and then prepared at 48000, so they have to take their
    // rate from prepare().
    rack.set_block(0, std::make_unique<EchoBlock>(params, 44100.0, native));
    rack.set_block(1, std::make_unique<DuckBlock>(params, 44100.0, SidechainMeters::create(), native));
    // Processing order: echo in slot 0 first, then duck in slot 1. Swapping them would change the
    // sound and every checksum.
    rack.append_order(0);
    rack.append_order(1);
    rack.prepare(kRate);
    rack.reset();
    // Comes after prepare and reset, so the values change on a rack that is already prepared. The
    // stored renders include this start; moving the call may alter them.
    rc.setup(*params);

    Render out;
    out.left.resize(kTotalFrames);
    out.right.resize(kTotalFrames);
    // Sized for the longest entry of kBlockSizes. A longer block size needs larger buffers,
    // because first(n) beyond the end is undefined.
    std::vector<float> sl(512), sr(512), scl(512), scr(512);
    BlockState b;
    while (b.frame < kTotalFrames) {
        // The seven sizes add up to 1774 frames. After 108 full cycles 408 frames remain, so the
        // last block is cut from 512 to 408 and the render ends exactly at kTotalFrames.
        const std::size_t n = std::min(kBlockSizes[b.index % std::size(kBlockSizes)], kTotalFrames - b.frame);
        // The input is written straight into the output vectors and then processed in place, so no
        // separate input buffer exists.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t f = b.frame + i;
            const bool live = f < kLiveFrames;
            out.left[f] = live ? input_left(f) : 0.0f;
            out.right[f] = live ? input_right(f) : 0.0f;
            scl[i] = scr[i] = live ? input_kick(f) : 0.0f;
        }
        // Must run before begin_block, so that a tempo set by the hook applies to this same block.
        if (rc.per_block) {
            rc.per_block(*params, b);
        }
        engine::BlockContext ctx(std::span<float>(out.left).subspan(b.frame, n),
                                 std::span<float>(out.right).subspan(b.frame, n),
                                 std::span<float>(sl).first(n), std::span<float>(sr).first(n),
                                 engine::SidechainPair{std::span<const float>(scl).first(n),
                                                       std::span<const float>(scr).first(n)});
        rack.begin_block(engine::TransportInfo{b.tempo, kRate});
        rack.process(ctx);
        b.frame += n;
        ++b.index;
    }
    return out;
}

std::uint64_t checksum(const Render& r) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a over the samples' bits
    for (const std::vector<float>* ch : {&r.left, &r.right}) {
        for (float v : *ch) {
            // Hashes the bit pattern, not the value, so even 0.0 and -0.0 count as different.
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 0; k < 4; ++k) {
                // Bytes are taken by shifting, lowest first, so the result does not depend on the
                // machine's byte order.
                h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 1099511628211ull;
            }
        }
    }
    return h;
}

// One configuration's stored reference.
struct Reference {
    std::map<std::string, std::string> checksums; // platform -> hex
    std::vector<float> probes;                    // left, right per probe frame
};

std::string reference_path() {
    return std::string(LARKSPUR_TEST_DATA_DIR) + "/reference_renders.txt";
}

// Format, one configuration per line:
//   <name> linux=<hex> windows=<hex> probes <v> <v> ...
std::map<std::string, Reference> read_references() {
    // If the file cannot be opened the loop never runs and the map is empty; the test then reports
    // missing probes unless it is recording.
    std::map<std::string, Reference> refs;
    std::ifstream in(reference_path());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, field;
        fields >> name;
        Reference& ref = refs[name];
        // Also consumes the word "probes", which leaves the stream at the first number. On a line
        // without that word the stream has already failed and no probes are read.
        while (fields >> field && field != "probes") {
            const auto eq = field.find('=');
            if (eq != std::string::npos) {
                ref.checksums[field.substr(0, eq)] = field.substr(eq + 1);
            }
        }
        float v = 0.0f;
        while (fields >> v) {
            ref.probes.push_back(v);
        }
    }
    return refs;
}

void write_references(const std::map<std::string, Reference>& refs) {
    // Truncates the file, so refs must hold everything read from it earlier, including the other
    // platform's checksums. Binary mode keeps the line ends the same on both platforms.
    std::ofstream out(reference_path(), std::ios::binary | std::ios::trunc);
    out << "# Reference renders of tests/plugin/reference_render_test.cpp: name, checksum per platform,\n"
           "# then the output at every "
        << kProbeStride << "th frame (left, right).\n";
    // Goes through the cases and not the map, so stored entries whose case no longer exists are
    // dropped.
    for (const RenderCase& rc : render_cases()) {
        const auto it = refs.find(rc.name);
        if (it == refs.end()) {
            continue;
        }
        out << rc.name;
        for (const auto& [platform, hex] : it->second.checksums) {
            out << ' ' << platform << '=' << hex;
        }
        out << " probes";
        char buf[32];
        for (float v : it->second.probes) {
            // Seven significant digits keep the rounding error near 5e-7 of the value, far below
            // kTolerance.
            std::snprintf(buf, sizeof buf, " %.7g", static_cast<double>(v));
            out << buf;
        }
        out << '\n';
    }
}

std::vector<float> probes_of(const Render& r) {
    std::vector<float> p;
    for (std::size_t k = 0; k < kProbeFrames; ++k) {
        // Takes the middle of each stride: frames 96, 288, ... 191904. Left and right alternate,
        // so 1000 frames give 2000 values.
        p.push_back(r.left[k * kProbeStride + kProbeStride / 2]);
        p.push_back(r.right[k * kProbeStride + kProbeStride / 2]);
    }
    return p;
}

std::string hex(std::uint64_t v) {
    char buf[20];
    // Padded to 16 digits, because checksums are compared as strings and a dropped leading zero
    // would read as a difference.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Returns null instead of skipping, so missing libraries fail just the native case and the others
// still run.
SharedNativeDspTable load_native() {
    if (!test::native_libraries_built()) {
        return nullptr;
    }
    auto table = NativeDspTable::load(test::bin_dir());
    return table.ok() ? table.value() : nullptr;
}

TEST(ReferenceRender, EveryConfigurationSoundsAsRecorded) {
    // Being set is what counts, so a value of 0 turns recording on as well.
    const bool record = std::getenv("LARKSPUR_WRITE_REFERENCE_RENDERS") != nullptr;
    auto refs = read_references();
    const SharedNativeDspTable native = load_native();
    for (const RenderCase& rc : render_cases()) {
        SCOPED_TRACE(rc.name);
        if (rc.native && !native) {
            ADD_FAILURE() << "native libraries not loaded beside the test program";
            // The entry read from the file stays in refs, so recording without the libraries keeps
            // the old native reference.
            continue;
        }
        const Render r = render(rc, rc.native ? native : nullptr);
        for (const std::vector<float>* ch : {&r.left, &r.right}) {
            for (float v : *ch) {
                // Needed before the probe check, which NaN would slip through: its error compares
                // false with the tolerance. A fatal failure also leaves the test before anything
                // is written.
                ASSERT_TRUE(std::isfinite(v));
            }
        }
        const std::vector<float> probes = probes_of(r);
        Reference& ref = refs[rc.name];
        if (record) {
            ref.checksums[kPlatform] = hex(checksum(r));
            // Existing probes are kept even while recording, so new checksums are still measured
            // against the old sound.
            if (ref.probes.empty()) {
                ref.probes = probes;
            }
        }
        // Fatal, because the loop below indexes both lists by the same k. A new case that has not
        // been recorded stops the test here.
        ASSERT_EQ(ref.probes.size(), probes.size()) << "no reference probes stored";
        int reported = 0;
        double worst = 0.0;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            const double want = ref.probes[k];
            // Up to full scale the error is absolute, above it relative: against a reference of 40
            // a difference of 0.0012 is allowed.
            const double err =
                std::abs(static_cast<double>(probes[k]) - want) / std::max(1.0, std::abs(want));
            worst = std::max(worst, err);
            // Prints at most five probes per configuration, while worst goes on tracking the
            // largest error for the message below.
            if (err > kTolerance && reported++ < 5) {
                ADD_FAILURE() << "probe " << k / 2 << (k % 2 == 0 ? " left" : " right") << " (frame "
                              << (k / 2) * kProbeStride + kProbeStride / 2 << "): " << probes[k]
                              << ", reference " << want;
            }
        }
        // A platform without a stored column fails here too. When recording, the checksum was
        // stored just above, so this passes.
        EXPECT_EQ(ref.checksums[kPlatform], hex(checksum(r)))
            << "the render differs from the recorded one (largest probe difference " << worst << ")";
    }
    if (record) {
        // Reached even after non-fatal probe failures, so a recording run can report errors and
        // still update the file.
        write_references(refs);
    }
}

// The renders are a pure function of the configuration: the same rack run
// twice gives the same bits (a checksum that changed for no reason would
// otherwise be blamed on the last change).
TEST(ReferenceRender, RendersRepeatExactly) {
    // Entry 1 is all_features_sine, which has the modulators, gate and ducking switched on and so
    // exercises far more state than the defaults.
    const RenderCase& rc = render_cases()[1];
    EXPECT_EQ(checksum(render(rc, nullptr)), checksum(render(rc, nullptr)));
}

} // namespace
} // namespace larkspur
