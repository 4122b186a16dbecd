// The whole program against what a careless or hostile user gives it: values
// no device or window can have, files that are not files, a closed pipe. Each
// run must end as the user asked, with a message, never with a crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/misuse_run.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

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

#if !defined(_WIN32)
// Standard error piped into a reader that has gone (`2>&1 | head -1`): the
// failed writes are dropped, and the run ends as asked, not by SIGPIPE.
TEST(ProgramMisuse, StandardErrorToAClosedPipeIsIgnored) {
    test::MisuseRun run;
    std::ofstream(run.stop_file()) << "stop";
    test::SpawnOptions broken;
    broken.broken_pipe_stderr = true;
    std::string error;
    auto child =
        test::ChildProcess::spawn(test::standalone_program(), {"-b", "dummy"}, run.env(), error, broken);
    ASSERT_NE(child, nullptr) << error;
    auto code = child->wait_for(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << "128 + 13 is SIGPIPE";
    EXPECT_NE(run.session_log_text().find("epoch_ms,"), std::string::npos);
}
#endif

#if !defined(_WIN32)
// A FIFO where the session log or the log file goes would block the open,
// and the program's start, until some other program opened it: both logs are
// then left out as when they cannot be opened, and the stop file still works.
TEST(ProgramMisuse, FifoInPlaceOfALogDoesNotHangTheStart) {
    test::MisuseRun run;
    fs::create_directories(run.session_log().parent_path());
    ASSERT_EQ(::mkfifo(run.session_log().c_str(), 0600), 0);
    const fs::path records = run.dir() / "records.log";
    ASSERT_EQ(::mkfifo(records.c_str(), 0600), 0);
    std::ofstream(run.stop_file()) << "stop";
    auto env = run.env();
    env.emplace_back("LARKSPUR_NEO_LOG_FILE", records.string());
    auto out = test::run_program(test::standalone_program(), {"-b", "dummy"}, env, 20s);
    ASSERT_TRUE(out.exit_code.has_value()) << "hung on a FIFO";
    EXPECT_EQ(*out.exit_code, 0) << out.err;
    EXPECT_NE(out.err.find("cannot open the log file " + records.string()), std::string::npos) << out.err;
}
#endif

namespace {
// A folder of the program's native libraries each cut short, as an
// interrupted copy leaves them.
fs::path cut_short_libraries(test::MisuseRun& run) {
    const fs::path libs = test::standalone_program().parent_path() / "libs";
    const fs::path cut = run.dir() / "cut";
    fs::create_directories(cut);
    for (const auto& entry : fs::directory_iterator(libs)) {
        const std::string whole = platform::read_file(entry.path()).value();
        std::ofstream(cut / entry.path().filename(), std::ios::binary) << whole.substr(0, 12000);
    }
    return cut;
}
} // namespace

// An interrupted copy into the libraries' folder: the program passes over the
// cut-short libraries and runs on with the next folder's, or without any (the
// loader's message then).
TEST(ProgramMisuse, TruncatedNativeLibrariesArePassedOverForTheNextFolderOrNone) {
    test::MisuseRun run;
    const fs::path cut = cut_short_libraries(run);
    std::ofstream(run.stop_file()) << "stop";
    auto env = run.env();
    env.emplace_back("LARKSPUR_NEO_MIRA_DIR", cut.string());
    auto out = test::run_program(test::standalone_program(), {"-b", "dummy"}, env, 60s);
    ASSERT_TRUE(out.exit_code.has_value());
    EXPECT_EQ(*out.exit_code, 0) << out.err;
    EXPECT_NE(run.session_log_text().find("libs (basics="), std::string::npos) << run.session_log_text();

    // With nothing else to load: the loader's message, and the run goes on.
    const fs::path alone = run.dir() / "alone";
    fs::create_directories(alone);
    const fs::path copy = alone / test::standalone_program().filename();
    fs::copy_file(test::standalone_program(), copy);
    auto without = test::run_program(copy, {"-b", "dummy"}, env, 60s);
    ASSERT_TRUE(without.exit_code.has_value());
    EXPECT_EQ(*without.exit_code, 0) << without.err;
    EXPECT_NE(without.err.find("[LarkspurNeo] DLL MIRA-Corvex no cargada: "), std::string::npos)
        << without.err;
}

// With no folder to load from, each folder the search tried says why it was
// passed over (only the last one's reason used to be printed, which hid the
// broken library in the folder the user had named).
TEST(ProgramMisuse, EveryNativeLibraryFolderTriedIsReported) {
    test::MisuseRun run;
    const fs::path cut = cut_short_libraries(run);
    const fs::path alone = run.dir() / "alone";
    fs::create_directories(alone);
    const fs::path copy = alone / test::standalone_program().filename();
    fs::copy_file(test::standalone_program(), copy);
    std::ofstream(run.stop_file()) << "stop";
    auto env = run.env();
    env.emplace_back("LARKSPUR_NEO_MIRA_DIR", cut.string());
    auto out = test::run_program(copy, {"-b", "dummy"}, env, 60s);
    ASSERT_TRUE(out.exit_code.has_value());
    EXPECT_EQ(*out.exit_code, 0) << out.err;
    const std::string prefix = "[LarkspurNeo] DLL MIRA-Corvex no cargada: ";
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = out.err.find(line); at != std::string::npos; at = out.err.find(line, at + 1))
            ++n;
        return n;
    };
    // In search order, each folder once (the program's own folders are
    // candidates twice, as the folder of the loader's module and of the program).
    const std::string named = prefix + cut.string() + ": basics: ";
    const std::string beside = prefix + (alone / "libs").string() + ": faltan DLL\n";
    const std::string own = prefix + alone.string() + ": faltan DLL\n";
    EXPECT_EQ(count(named), 1u) << out.err;
    EXPECT_EQ(count(beside), 1u) << out.err;
    EXPECT_EQ(count(own), 1u) << out.err;
    EXPECT_LT(out.err.find(named), out.err.find(beside)) << out.err;
    EXPECT_LT(out.err.find(beside), out.err.find(own)) << out.err;
}

// The program and its libraries name no folder of the machine they were built
// on (failure messages used to carry the build's absolute source paths).
TEST(ProgramMisuse, BuiltFilesCarryNoSourcePath) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' instrumentation keeps the compiler's own paths";
#endif
    std::string source_dir = LARKSPUR_TEST_DATA_DIR;
    source_dir = source_dir.substr(0, source_dir.rfind("/tests/data"));
    ASSERT_FALSE(source_dir.empty());
    std::vector<fs::path> files = {test::standalone_program()};
    for (const auto& entry : fs::directory_iterator(test::standalone_program().parent_path() / "libs")) {
        files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        const auto bytes = platform::read_file(file);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_EQ(bytes.value().find(source_dir + "/"), std::string::npos) << file;
    }
}
