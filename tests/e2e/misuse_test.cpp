// The whole program against what a careless or hostile user gives it: values
// no device or window can have, files that are not files, a closed pipe. Each
// run must end as the user asked, with a message, never with a crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/misuse_run.h"

namespace fs = std::filesystem;
using namespace larkspur;
using namespace std::chrono_literals;

// A scale typed as a percentage would ask for a window no display can make.
TEST(ProgramMisuse, ScaleBeyondAnyWindowIsACommandLineError) {
    test::MisuseRun run;
    for (const char* scale : {"150", "30", "inf"}) {
        auto out =
            test::run_program(test::standalone_program(), {"-b", "dummy", "--dpi-scale", scale}, run.env());
        ASSERT_TRUE(out.exit_code.has_value()) << scale;
        EXPECT_EQ(*out.exit_code, 2) << scale << out.err;
        EXPECT_NE(
            out.err.find(std::string("error: invalid value '") + scale + "' for '--dpi-scale <DPI_SCALE>'"),
            std::string::npos)
            << out.err;
    }
    EXPECT_FALSE(fs::exists(run.session_log()));
}

// The dummy backend allocates a period's buffers: a rate or period beyond any
// device's falls back to the defaults with a warning, and the run goes on.
TEST(ProgramMisuse, DummyRateAndPeriodBeyondAnyDeviceFallBack) {
    test::MisuseRun run;
    std::ofstream(run.stop_file()) << "stop"; // ends the run as soon as it waits
    auto out = test::run_program(test::standalone_program(), {"-b", "dummy", "-r", "3e9", "-p", "4294967295"},
                                 run.env(), 60s);
    ASSERT_TRUE(out.exit_code.has_value()) << out.err;
    EXPECT_EQ(*out.exit_code, 0) << out.err;
    EXPECT_NE(out.err.find("The sample rate 3000000000 cannot be used; using 48000 Hz"), std::string::npos)
        << out.err;
    EXPECT_NE(out.err.find("The period size 4294967295 cannot be used; using 512 frames"), std::string::npos)
        << out.err;

    // A rate too small to print with six decimals is named as given.
    auto tiny = test::run_program(test::standalone_program(), {"-b", "dummy", "-r", "1e-30"}, run.env(), 60s);
    ASSERT_TRUE(tiny.exit_code.has_value()) << tiny.err;
    EXPECT_EQ(*tiny.exit_code, 0) << tiny.err;
    EXPECT_NE(tiny.err.find("The sample rate 1e-30 cannot be used; using 48000 Hz"), std::string::npos)
        << tiny.err;
}
