// The portable pieces behind the backends: backend names, the JACK input
// connection list, device lists and cutting a period into blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "host/backends/backend_support.h"
#include "host/backends/sample_format.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::backends;

// Checks the helper functions that the backends share, none of which needs a running server or an
// audio device. Name lookup, port lists, device messages and sample conversion are tested as plain
// input and output. The period tests instead drive process_period with a test host's callbacks,
// then read the counters that host kept and the output buffers. Buffers start at values the code
// under test should replace, so a frame that was skipped shows up.
TEST(BackendNames, KindsByName) {
    EXPECT_EQ(backend_kind_from_name("jack"), BackendKind::jack);
    // This stands outside the platform switch, so "wasapi" must map to the system backend
    // everywhere, while "alsa" is refused on Windows.
    EXPECT_EQ(backend_kind_from_name("wasapi"), BackendKind::system);
    EXPECT_EQ(backend_kind_from_name("dummy"), BackendKind::dummy);
    EXPECT_EQ(backend_kind_from_name("auto"), std::nullopt);
    EXPECT_EQ(backend_kind_from_name("JACK"), std::nullopt);
    EXPECT_EQ(backend_kind_from_name(""), std::nullopt);
#if defined(_WIN32)
    EXPECT_STREQ(system_backend_name(), "WASAPI");
    EXPECT_EQ(backend_kind_from_name("alsa"), std::nullopt);
#else
    EXPECT_STREQ(system_backend_name(), "ALSA");
    EXPECT_EQ(backend_kind_from_name("alsa"), BackendKind::system);
#endif
    // Creating a backend must succeed without start() being called.
    for (BackendKind kind : {BackendKind::jack, BackendKind::system, BackendKind::dummy}) {
        ASSERT_NE(create_backend(kind), nullptr);
    }
    EXPECT_STREQ(create_backend(BackendKind::system)->name(), system_backend_name());
}

TEST(JackInputConnections, OneNameForAllOrAListInOrder) {
    struct Case {
        const char* option;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"sys:capture_1", {"sys:capture_1", "sys:capture_1", "sys:capture_1", "sys:capture_1"}},
        {"a:1,a:2", {"a:1", "a:2"}},
        {"a:1, a:2 ,a:3,a:4", {"a:1", "a:2", "a:3", "a:4"}},
        {"a:1,a:2,a:3,a:4,a:5,a:6", {"a:1", "a:2", "a:3", "a:4"}},
        {"a:1,,a:2", {"a:1", "a:2"}},
        {"", {}},
        {"  ", {}},
        {",", {}},
    };
    for (const Case& c : cases) {
        // The 4 is the number of inputs to fill. A single name is repeated for all four, but two
        // names give just two entries. Names past the fourth are dropped, spaces around a name are
        // trimmed, and empty entries vanish without leaving a gap.
        EXPECT_EQ(jack_input_connections(c.option, 4), c.expected) << "option '" << c.option << "'";
    }
}

TEST(DeviceList, OneNameALine) {
    EXPECT_EQ(device_list_message("output devices", {"hw:0", "null"}),
              "The available output devices are:\n  hw:0\n  null");
    EXPECT_EQ(device_list_message("MIDI inputs", {}), "The available MIDI inputs are:\n  (none)");
}

// A period longer than the plugin's maximum goes out as several blocks, each
// followed by the host's work, and every frame arrives in order.
TEST(ProcessPeriod, CutsLongPeriodsIntoBlocksOfTheMaximum) {
    const std::uint32_t frames = 1000;
    std::vector<float> in(frames), sc(frames, 0.0f), out_l(frames, -1.0f), out_r(frames, -1.0f);
    // Each sample holds its own frame index, which a float represents exactly at this size, so a
    // lost, repeated or reordered frame is visible.
    for (std::uint32_t i = 0; i < frames; ++i) in[i] = static_cast<float>(i);
    test::TestHost host;
    host.check_ramp = true;
    // Far longer than the 1000 frames sent, so the ramp does not wrap during the test.
    host.ramp_period = 1 << 20;
    AudioBlock period{
        {in.data(), in.data()}, {sc.data(), sc.data()}, {out_l.data(), out_r.data()}, frames, 98.0};
    // 1000 frames with a maximum of 256 make blocks of 256, 256, 256 and 232.
    EXPECT_TRUE(process_period(host.callbacks(), period, 256));
    EXPECT_EQ(host.blocks.load(), 4u);
    EXPECT_EQ(host.after_blocks.load(), 4u);
    EXPECT_EQ(host.frames.load(), frames);
    EXPECT_EQ(host.largest_block.load(), 256u);
    EXPECT_EQ(host.ramp_breaks.load(), 0u);
    EXPECT_EQ(out_l[999], 999.0f); // the test host has no delay
    EXPECT_EQ(host.tempo.load(), 98.0);
}

TEST(ProcessPeriod, AHostStopSilencesTheRestOfThePeriod) {
    const std::uint32_t frames = 600;
    std::vector<float> in(frames, 0.5f), out_l(frames, 7.0f), out_r(frames, 7.0f);
    test::TestHost host;
    // The stop comes with the first block, which still gets its after-block call. Frames 0 to 255
    // keep their processed output, and the remaining 344 must be zeroed, not left at 7.0.
    host.stop_after_blocks.store(1);
    AudioBlock period{
        {in.data(), in.data()}, {in.data(), in.data()}, {out_l.data(), out_r.data()}, frames, 120.0};
    EXPECT_FALSE(process_period(host.callbacks(), period, 256));
    EXPECT_EQ(host.blocks.load(), 1u);
    EXPECT_EQ(host.after_blocks.load(), 1u);
    EXPECT_EQ(out_l[0], 0.5f); // the first block was processed (no delay in the test host)
    EXPECT_EQ(out_l[255], 0.5f);
    for (std::uint32_t i = 256; i < frames; ++i) {
        ASSERT_EQ(out_l[i], 0.0f) << i;
        ASSERT_EQ(out_r[i], 0.0f) << i;
    }
}

TEST(SampleFormat, DeviceSamplesConvertBothWaysAndClipSafely) {
    using larkspur::backends::SampleFormat;
    struct Case {
        SampleFormat format;
        float in;
        float out; // read back after writing
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Integer formats clip finite values: 2.0 in s16 reads back one step below full scale. NaN and
    // infinity become 0 there instead of clipping, and f32 also turns NaN into 0.
    const Case cases[] = {
        {SampleFormat::f32, 0.25f, 0.25f}, {SampleFormat::f32, 1.5f, 1.5f}, // floats pass unclipped
        {SampleFormat::f32, nan, 0.0f},    {SampleFormat::s16, 0.5f, 0.5f},
        {SampleFormat::s16, -1.0f, -1.0f}, {SampleFormat::s16, 2.0f, 32767.0f / 32768.0f},
        {SampleFormat::s16, -inf, 0.0f},   {SampleFormat::s32, -0.5f, -0.5f},
        {SampleFormat::s32, 1.0f, 1.0f},   {SampleFormat::s32, nan, 0.0f},
    };
    for (const Case& c : cases) {
        // Room for four 32-bit samples. Writing at index 1 of a zeroed buffer lets the last check
        // catch an offset computed with the wrong sample width.
        std::uint8_t buffer[16] = {};
        larkspur::backends::write_sample(c.format, buffer, 1, c.in);
        EXPECT_FLOAT_EQ(larkspur::backends::read_sample(c.format, buffer, 1), c.out)
            << "format " << static_cast<int>(c.format) << " in " << c.in;
        EXPECT_EQ(larkspur::backends::read_sample(c.format, buffer, 0), 0.0f) << "neighbour untouched";
    }
}
