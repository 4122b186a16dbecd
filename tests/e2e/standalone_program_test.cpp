#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/subprocess.h"

namespace fs = std::filesystem;
using namespace larkspur;
using namespace std::chrono_literals;

namespace {

// A private LOCALAPPDATA and stop file for one run of the program.
class ProgramRun {
public:
    ProgramRun() {
#if defined(_WIN32)
        // Under Wine the program opens its editor on the one desktop all test
        // programs share: its window must not land in another test's window test.
        EXPECT_TRUE(display_.acquired()) << "the test display stayed busy";
#endif
        dir_ = fs::temp_directory_path() / ("larkspur-e2e-" + std::to_string(platform::monotonic_ns()));
        fs::create_directories(dir_);
    }
    ~ProgramRun() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    test::EnvChanges env() const {
        return {
            {"LOCALAPPDATA", dir_.string()}, {"LARKSPUR_NEO_STOP_FILE", stop_file().string()},
                {"LARKSPUR_NEO_LOG_FILE", std::nullopt}, {"LARKSPUR_NEO_MIRA_DIR", std::nullopt},
                // No JACK server may answer, and none may be started for us.
                {"JACK_DEFAULT_SERVER", "larkspur-e2e-no-server"}, {"JACK_NO_START_SERVER", "1"},
#if !defined(_WIN32)
                // These runs take the path where no editor can be opened; the
                // editor's own whole-program tests give the program a display.
                {"DISPLAY", std::nullopt},
#endif
        };
    }
    fs::path stop_file() const {
        return dir_ / "stop";
    }
    const fs::path& dir() const {
        return dir_;
    }
    fs::path session_log() const {
        return dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log";
    }

    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        auto text = platform::read_file(session_log());
        if (text.ok()) {
            std::istringstream in(text.value());
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        bool after_header = false;
        for (const auto& line : log_lines()) {
            if (line.rfind("epoch_ms,", 0) == 0) {
                after_header = true;
            } else if (after_header && !line.empty() && line[0] != '#') {
                out.push_back(line);
            }
        }
        return out;
    }

private:
#if defined(_WIN32)
    test::DisplayLock display_;
#endif
    fs::path dir_;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) {
        fields.push_back(f);
    }
    return fields;
}

template <typename Pred> bool eventually(std::chrono::milliseconds limit, Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

// Windows writes the text streams with CR LF line ends.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

const fs::path& program() {
    static const fs::path p = test::built_program("larkspur_neo_standalone");
    return p;
}

} // namespace

TEST(StandaloneProgram, DummyRunWritesTheSessionLogAndEndsOnInterrupt) {
    ProgramRun run;
    std::string error;
    auto child =
        test::ChildProcess::spawn(program(), {"-b", "dummy", "-r", "44100", "-p", "256"}, run.env(), error);
    ASSERT_NE(child, nullptr) << error;

#if !defined(_WIN32)
    const std::string no_gui = "No GUI available for Kelvar Larkspur Neo, blocking indefinitely...";
    ASSERT_TRUE(eventually(60s, [&] { return child->stderr_text().find(no_gui) != std::string::npos; }))
        << child->stderr_text();
#endif
    // (Under Wine there is always a window system: the editor opens, and the
    // interrupt or the stop file ends the program with its window open.)
    // Two rows a second apart once the program runs; the limit only bounds a
    // program that never gets there (under Wine on a loaded machine the start
    // alone can take several seconds).
    ASSERT_TRUE(eventually(60s, [&] { return run.rows().size() >= 2; })) << child->stderr_text();

    // Ctrl-C where the platform can deliver it; the host's stop file otherwise
    // (Wine gives a child without a console no console events).
#if defined(_WIN32)
    if (!child->interrupt()) {
        std::ofstream(run.stop_file()) << "stop";
    }
#else
    ASSERT_TRUE(child->interrupt());
#endif
#if defined(_WIN32)
    // Under Wine the editor window is open and its teardown goes through Wine's
    // window system, which takes longer than the second a native run needs.
    auto code = child->wait_for(10000ms);
#else
    auto code = child->wait_for(1000ms);
#endif
    ASSERT_TRUE(code.has_value()) << "still running a second after the interrupt";
    EXPECT_EQ(*code, 0) << child->stderr_text();
#if !defined(_WIN32)
    EXPECT_NE(child->stderr_text().find("Failed to open editor: "), std::string::npos);
#endif

    auto lines = run.log_lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("# session ", 0), 0u);
    // The native libraries come from libs beside the program, with their versions.
    EXPECT_EQ(lines[2].rfind("# Larkspur Neo 0.2.0 mira=", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("libs (basics="), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(" dsp="), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "epoch_ms,blocks,frames,sr,avg_us,max_us,peak,rms,gr_db,delay_ms,mix,tone_hz");
    auto rows = run.rows();
    ASSERT_GE(rows.size(), 2u);
    for (const auto& row : rows) {
        auto f = split(row);
        ASSERT_EQ(f.size(), 12u) << row;
        EXPECT_EQ(f[3], "44100") << row;
        EXPECT_GT(std::stoull(f[1]), 0u) << row;
        EXPECT_EQ(std::stoull(f[2]), std::stoull(f[1]) * 256) << row; // whole periods of 256 frames
        EXPECT_EQ(f[6], "0.0000") << row;                             // silent input, silent output
        EXPECT_EQ(f[9], "300.0") << row;                              // the default delay time
    }
}

TEST(StandaloneProgram, HelpAndCommandLineErrors) {
    ProgramRun run;
    auto help = test::run_program(program(), {"--help"}, run.env());
    help.out = without_cr(help.out);
    ASSERT_TRUE(help.exit_code.has_value());
    EXPECT_EQ(*help.exit_code, 0);
    EXPECT_NE(help.out.find("Usage: larkspur_neo_standalone [OPTIONS]\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Print help (see a summary with '-h')"), std::string::npos);

    auto bad_rate = test::run_program(program(), {"-b", "dummy", "-r", "0"}, run.env());
    ASSERT_TRUE(bad_rate.exit_code.has_value());
    EXPECT_EQ(*bad_rate.exit_code, 2);
    EXPECT_NE(bad_rate.err.find("error: invalid value '0' for '--sample-rate <SAMPLE_RATE>'"),
              std::string::npos)
        << bad_rate.err;

    auto layout = test::run_program(program(), {"-b", "dummy", "--audio-layout", "2"}, run.env());
    ASSERT_TRUE(layout.exit_code.has_value());
    EXPECT_EQ(*layout.exit_code, 1);
    EXPECT_NE(layout.err.find("The available audio layouts are:"), std::string::npos) << layout.err;
    // Refused before the plugin exists: no session was started.
    EXPECT_FALSE(fs::exists(run.session_log()));
}

// A backend the user named that cannot start is a failure: its message, exit code 1.
TEST(StandaloneProgram, ChosenBackendThatCannotStartExitsWithOne) {
    ProgramRun run;
    auto jack = test::run_program(program(), {"-b", "jack"}, run.env());
    ASSERT_TRUE(jack.exit_code.has_value()) << jack.err;
    EXPECT_EQ(*jack.exit_code, 1) << jack.err;
    EXPECT_NE(jack.err.find("Could not initialize the JACK backend: "), std::string::npos) << jack.err;
    EXPECT_FALSE(fs::exists(run.session_log()));
}

// Without the native libraries the plugin reports it on standard error; a
// program without that stream (no console) runs on regardless.
TEST(StandaloneProgram, RunsWithoutNativeLibrariesAndWithoutStandardError) {
    ProgramRun run;
    fs::path alone = run.dir() / "alone";
    fs::create_directories(alone);
    fs::path copy = alone / program().filename();
    fs::copy_file(program(), copy);
    std::ofstream(run.stop_file()) << "stop"; // ends the run as soon as it waits

    std::string error;
    test::SpawnOptions no_stderr;
    no_stderr.close_stderr = true;
    auto child = test::ChildProcess::spawn(copy, {"-b", "dummy"}, run.env(), error, no_stderr);
    ASSERT_NE(child, nullptr) << error;
    auto code = child->wait_for(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    auto lines = run.log_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "# Larkspur Neo 0.2.0 mira=no cargado");

    // With standard error present, the loader's failure is reported there.
    auto seen = test::run_program(copy, {"-b", "dummy"}, run.env());
    ASSERT_TRUE(seen.exit_code.has_value());
    EXPECT_EQ(*seen.exit_code, 0);
    EXPECT_NE(seen.err.find("[LarkspurNeo] DLL MIRA-Corvex no cargada: "), std::string::npos) << seen.err;
}

// LARKSPUR_NEO_LOG_FILE sends the log records to a file instead of standard error.
TEST(StandaloneProgram, LogRecordsGoToTheNamedFile) {
    ProgramRun run;
    auto env = run.env();
    fs::path log = run.dir() / "records.log";
    env.emplace_back("LARKSPUR_NEO_LOG_FILE", log.string());
    auto layout = test::run_program(program(), {"--audio-layout", ""}, env);
    ASSERT_TRUE(layout.exit_code.has_value());
    EXPECT_EQ(*layout.exit_code, 1);
    EXPECT_EQ(layout.err.find("The available audio layouts are:"), std::string::npos) << layout.err;
    auto text = platform::read_file(log);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_NE(text.value().find("The available audio layouts are:\n  1: Larkspur"), std::string::npos)
        << text.value();
}
