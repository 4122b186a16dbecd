// The built program on real backends: it runs with -b jack against JACK
// servers on the dummy driver, fed and recorded by our own test clients, and
// its start-up messages with each backend choice. Under Wine there is no JACK:
// the JACK choice fails with its message and WASAPI runs or fails with its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/jack_rig.h"
#include "tests/support/display_lock.h"
#include "tests/support/subprocess.h"

namespace fs = std::filesystem;
using namespace larkspur;
using namespace larkspur::test;
using namespace std::chrono_literals;

namespace {

// One run of the program with private data folders and a stop file.
class Program {
public:
    explicit Program(std::vector<std::string> args, std::optional<std::string> server = std::nullopt,
                     const std::string& program = "larkspur_neo_standalone") {
#if defined(_WIN32)
        EXPECT_TRUE(display_.acquired()) << "the test display stayed busy";
#endif
        dir_ = fs::temp_directory_path() / unique_name("larkspur-backends-e2e");
        fs::create_directories(dir_);
        EnvChanges env = {
            {"LOCALAPPDATA", dir_.string()},
            {"APPDATA", dir_.string()},
            {"LARKSPUR_NEO_STOP_FILE", (dir_ / "stop").string()},
            {"LARKSPUR_NEO_LOG_FILE", std::nullopt},
            // On Linux no display means no editor window: the program waits for the
            // stop file. Wine draws on its own desktop whatever DISPLAY says, so
            // there the editor opens, and the run holds the display lock.
            {"DISPLAY", std::nullopt},
            {"JACK_NO_START_SERVER", "1"},
            {"JACK_DEFAULT_SERVER", server ? *server : unique_name("larkspur-absent")},
            {"LARKSPUR_AUDIO_AUDIT_REPORT", "1"},
        };
        std::string error;
        child_ = ChildProcess::spawn(built_program(program), args, env, error);
        EXPECT_TRUE(child_) << error;
    }
    ~Program() {
        if (child_) {
            stop();
            child_->kill();
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool running() const {
        return child_ != nullptr;
    }
    // Asks the program to end as a user closing it would; its exit code.
    std::optional<int> stop(std::chrono::milliseconds limit = 20s) {
        std::ofstream(dir_ / "stop") << "stop";
        return wait(limit);
    }
    std::optional<int> wait(std::chrono::milliseconds limit) {
        auto code = child_->wait_for(limit);
        if (!code) {
            std::cerr << "the program did not end within " << limit.count() << " ms\n"
                      << child_->thread_stacks() << std::flush;
        }
        return code;
    }
    std::string err() const {
        return child_->stderr_text();
    }
    bool wait_for_text(const std::string& text, int timeout_ms) {
        return wait_until([&] { return err().find(text) != std::string::npos; }, timeout_ms);
    }

private:
#if defined(_WIN32)
    DisplayLock display_;
#endif
    fs::path dir_;
    std::unique_ptr<ChildProcess> child_;
};

#define REQUIRE_JACK()                                                                                       \
    do {                                                                                                     \
        if (!jack_tests_enabled())                                                                           \
            GTEST_SKIP() << "no JACK server for the tests (LARKSPUR_TEST_JACK unset, or not Linux)";         \
    } while (0)

std::string current_server() {
    return platform::get_env("JACK_DEFAULT_SERVER").value_or("default");
}

constexpr std::size_t default_delay_frames = 14400; // the default 300 ms at 48 kHz

} // namespace

// An impulse into In comes out of Out once dry and once as the first echo,
// the default delay time later, at the server's rate.
TEST(BackendProgram, ImpulseComesOutDelayedByTheDefaultTime) {
    REQUIRE_JACK();
    Rig rig(48000);
    ASSERT_TRUE(rig.ok());
    std::vector<float> impulse(48000, 0.0f);
    impulse[100] = 1.0f;
    rig.src->set_signal(0, impulse);
    rig.src->set_signal(1, impulse);
    ASSERT_TRUE(rig.src->activate() && rig.sink->activate());

    Program program({"-b", "jack", "--connect-jack-inputs", rig.inputs_option()}, current_server());
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(rig.record()) << program.err();
    EXPECT_FALSE(program.err().find("Audio inputs are not connected") != std::string::npos);

    const auto& ref = rig.sink->recording(0);
    const auto& out = rig.sink->recording(1);
    std::size_t at = first_above(ref, 0, rig.length, 0.5f);
    ASSERT_LT(at, rig.length);
    std::size_t dry = first_above(out, 0, rig.length, 0.1f);
    ASSERT_LT(dry, rig.length) << program.err();
    // The server may hand us the output a cycle late under load (an xrun).
    std::size_t shift = dry - at;
    EXPECT_EQ(shift % 256, 0u);
    if (rig.sink->xruns() == 0) {
        EXPECT_EQ(shift, 0u);
    }
    std::size_t echo_from = dry + default_delay_frames - 1024;
    ASSERT_LT(echo_from + 2048, rig.length);
    std::size_t echo = peak_at(out, echo_from, echo_from + 2048);
    ASSERT_GT(std::abs(out[echo]), 0.02f);
    // The tone filter smears the echo over a few samples; its peak stays put.
    // Under load (xruns) the server may skip or reorder a cycle of ours, which
    // moves what the sink sees by whole periods.
    auto late = static_cast<long>(echo) - static_cast<long>(dry + default_delay_frames);
    if (rig.sink->xruns() == 0) {
        EXPECT_GE(late, 0);
        EXPECT_LE(late, 3);
    } else {
        EXPECT_LE(((late % 256) + 256) % 256, 3) << late;
    }
    // Between the dry impulse and its echo the output is quiet.
    EXPECT_LT(std::abs(out[peak_at(out, dry + 64, echo - 600)]), 0.01f);

    EXPECT_EQ(program.stop(), 0);
}

// A loud sidechain ducks the echo by the default amount (6 dB): the echo of a
// second impulse, heard while the sidechain plays, is 6 dB below the first's.
TEST(BackendProgram, LoudSidechainReducesTheEchoByTheAmount) {
    REQUIRE_JACK();
    const std::size_t second = 48100;
    Rig rig(96000);
    ASSERT_TRUE(rig.ok());
    std::vector<float> impulses(96000, 0.0f);
    impulses[100] = 1.0f;
    impulses[second] = 1.0f;
    std::vector<float> sidechain(96000, 0.0f);
    for (std::size_t i = 24000; i < sidechain.size(); ++i) {
        sidechain[i] = 0.9f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 48000.0));
    }
    rig.src->set_signal(0, impulses);
    rig.src->set_signal(1, impulses);
    rig.src->set_signal(2, sidechain);
    rig.src->set_signal(3, sidechain);
    ASSERT_TRUE(rig.src->activate() && rig.sink->activate());

    Program program({"-b", "jack", "--connect-jack-inputs", rig.inputs_option()}, current_server());
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(rig.record()) << program.err();

    // Positions come from the program's own output, so a cycle the server
    // skipped for one client or another (an xrun under load) moves nothing.
    const auto& out = rig.sink->recording(1);
    std::size_t dry_a = first_above(out, 0, rig.length, 0.5f);
    ASSERT_LT(dry_a, rig.length) << program.err();
    std::size_t dry_b = first_above(out, dry_a + default_delay_frames + 1024, rig.length, 0.5f);
    ASSERT_LT(dry_b + default_delay_frames + 1024, rig.length) << "xruns " << rig.sink->xruns();
    // While the graph settles the sink may get the program's output a cycle
    // late or early; the windows allow for a few periods either way.
    std::size_t echo_a =
        peak_at(out, dry_a + default_delay_frames - 1024, dry_a + default_delay_frames + 1024);
    std::size_t echo_b =
        peak_at(out, dry_b + default_delay_frames - 1024, dry_b + default_delay_frames + 1024);
    ASSERT_GT(std::abs(out[echo_b]), 0.0f) << "the program went silent; xruns " << rig.sink->xruns();
    double level_a = 20.0 * std::log10(std::abs(out[echo_a]));
    double level_b = 20.0 * std::log10(std::abs(out[echo_b]));
    EXPECT_NEAR(level_a - level_b, 6.0, 0.5)
        << "first echo " << level_a << " dB at " << echo_a << ", second " << level_b << " dB at " << echo_b
        << "; dry at " << dry_a << " and " << dry_b << "; xruns " << rig.sink->xruns() << "\n"
        << program.err();
    EXPECT_EQ(program.stop(), 0);
}

TEST(BackendProgram, AutoChoosesJackWhenAServerAnswers) {
    REQUIRE_JACK();
    Program program({}, current_server());
    ASSERT_TRUE(program.running());
    EXPECT_TRUE(program.wait_for_text("Using the JACK backend", 20000)) << program.err();
    EXPECT_TRUE(
        program.wait_for_text("Audio inputs are not connected automatically to prevent feedback. Use the "
                              "'--connect-jack-inputs' option to connect the input ports.",
                              5000));
    EXPECT_EQ(program.stop(), 0);
}

// With the server gone: the JACK choice fails with its message; the automatic
// order drops the JACK error and moves on to the system backend, then to the
// dummy one with both messages.
TEST(BackendProgram, StoppedServerFailsJackAndAutoFallsThrough) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-e2e-stopped"));
    ASSERT_TRUE(server);
    std::string name = server->name();
    server.reset();

    {
        Program jack({"-b", "jack"}, name);
        ASSERT_TRUE(jack.running());
        auto code = jack.wait(20s);
        ASSERT_TRUE(code.has_value()) << jack.err();
        EXPECT_NE(jack.err().find("Could not initialize the JACK backend: "), std::string::npos)
            << jack.err();
        EXPECT_EQ(jack.err().find("Using the"), std::string::npos);
    }
    {
        Program automatic({}, name);
        ASSERT_TRUE(automatic.running());
        EXPECT_TRUE(wait_until(
            [&] {
                std::string e = automatic.err();
                return e.find("Using the ALSA backend") != std::string::npos ||
                       e.find("Falling back to the dummy audio backend, audio and MIDI will not work") !=
                           std::string::npos;
            },
            20000))
            << automatic.err();
        std::string e = automatic.err();
        EXPECT_EQ(e.find("JACK backend"), std::string::npos) << e;
        if (e.find("Using the ALSA backend") == std::string::npos) {
            EXPECT_NE(
                e.find("Could not initialize either the JACK or the ALSA backends, falling back to the dummy "
                       "audio backend: "),
                std::string::npos)
                << e;
        }
        EXPECT_EQ(automatic.stop(), 0);
    }
}

TEST(BackendProgram, ServerGoingAwayEndsTheProgramCleanly) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-e2e-gone"));
    ASSERT_TRUE(server);
    Program program({"-b", "jack"}, server->name());
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(program.wait_for_text("Audio inputs are not connected", 20000)) << program.err();
    std::this_thread::sleep_for(300ms);
    server->stop();
    auto code = program.wait(20s);
    ASSERT_TRUE(code.has_value()) << "the program hung after the server went away\n" << program.err();
    EXPECT_EQ(*code, 0) << program.err();
    EXPECT_NE(program.err().find("The JACK server has shut down"), std::string::npos) << program.err();
}

// A larger buffer while running: the program goes on processing (the echo
// still comes at the default delay) and ends cleanly.
TEST(BackendProgram, BufferSizeChangeWhileRunning) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-e2e-bufsize"), 256);
    ASSERT_TRUE(server);
    ScopedJackServerName scoped(server->name());
    Rig rig(48000);
    ASSERT_TRUE(rig.ok());
    std::vector<float> impulse(48000, 0.0f);
    impulse[100] = 1.0f;
    rig.src->set_signal(0, impulse);
    rig.src->set_signal(1, impulse);
    ASSERT_TRUE(rig.src->activate() && rig.sink->activate());
    Program program({"-b", "jack", "--connect-jack-inputs", rig.inputs_option()}, server->name());
    ASSERT_TRUE(program.running());
    ASSERT_FALSE(client_behind(*rig.sink, rig.src_name + ":out_4").empty()) << program.err();
    ASSERT_TRUE(rig.src->set_buffer_size(2048));
    ASSERT_TRUE(wait_until([&] { return rig.src->buffer_size() == 2048; }, 5000));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(rig.record()) << program.err();
    const auto& ref = rig.sink->recording(0);
    const auto& out = rig.sink->recording(1);
    std::size_t at = first_above(ref, 0, rig.length, 0.5f);
    std::size_t dry = first_above(out, 0, rig.length, 0.1f);
    ASSERT_LT(at, rig.length);
    ASSERT_LT(dry, rig.length) << program.err();
    ASSERT_LT(dry + default_delay_frames + 8, rig.length);
    std::size_t echo = peak_at(out, dry + default_delay_frames - 8, dry + default_delay_frames + 8);
    EXPECT_GT(std::abs(out[echo]), 0.02f);
    EXPECT_EQ(program.stop(), 0);
}

// The test build of the program counts allocations inside its audio
// callbacks (the host's block and after-block work included) and reports
// them at exit.
TEST(BackendProgram, AudioCallbacksAllocateNothingAfterStartUp) {
    REQUIRE_JACK();
    Rig rig(48000);
    ASSERT_TRUE(rig.ok());
    std::vector<float> noise(4801);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = 0.5f * static_cast<float>(std::sin(i * 0.37));
    for (int p = 0; p < 4; ++p) rig.src->set_signal(p, noise, true);
    ASSERT_TRUE(rig.src->activate() && rig.sink->activate());
    Program program({"-b", "jack", "--connect-jack-inputs", rig.inputs_option()}, current_server(),
                    "larkspur_neo_standalone_audited");
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(rig.record()) << program.err();
    EXPECT_EQ(program.stop(), 0);
    const std::string marker = "audio callback allocations after start-up: ";
    std::string e = program.err();
    auto pos = e.find(marker);
    ASSERT_NE(pos, std::string::npos) << e;
    EXPECT_EQ(std::stoull(e.substr(pos + marker.size())), 0u) << e;
}

#if !defined(_WIN32)
// On Linux "wasapi" names the ALSA backend, in the same role and with the
// same options; here it plays into ALSA's null device.
TEST(BackendProgram, WasapiMeansAlsaOnLinux) {
    Program program({"-b", "wasapi", "--output-device", "null", "-r", "44100", "-p", "256"});
    ASSERT_TRUE(program.running());
    EXPECT_TRUE(program.wait_for_text("Sidechain inputs are not supported with this audio backend", 20000))
        << program.err();
    EXPECT_NE(program.err().find("Use the '--input-device' option to choose an input device."),
              std::string::npos);
    EXPECT_EQ(program.stop(), 0);
}

TEST(BackendProgram, EmptyDeviceNamesListTheDevices) {
    struct Case {
        std::vector<std::string> args;
        const char* listing;
    };
    const Case cases[] = {
        {{"-b", "wasapi", "--output-device", ""}, "The available output devices are:"},
        {{"-b", "wasapi", "--output-device", "null", "--input-device", "larkspur-nowhere"},
         "The available input devices are:"},
        {{"-b", "wasapi", "--output-device", "null", "--midi-input", ""}, "The available MIDI inputs are:"},
        {{"-b", "wasapi", "--output-device", "null", "--midi-output", "larkspur-nowhere"},
         "The available MIDI outputs are:"},
    };
    for (const Case& c : cases) {
        Program program(c.args);
        ASSERT_TRUE(program.running());
        auto code = program.wait(20s);
        ASSERT_TRUE(code.has_value()) << c.listing;
        EXPECT_NE(program.err().find(c.listing), std::string::npos) << program.err();
        EXPECT_NE(program.err().find("Could not initialize the ALSA backend: "), std::string::npos)
            << program.err();
    }
}
#endif

#if defined(_WIN32)
// Under Wine: JACK is absent, so the JACK choice fails with its message; the
// WASAPI choice runs on Wine's audio or fails with its message.
TEST(BackendProgramWine, JackChoiceFailsWithItsMessage) {
    Program program({"-b", "jack"});
    ASSERT_TRUE(program.running());
    auto code = program.wait(30s);
    ASSERT_TRUE(code.has_value()) << program.err();
    EXPECT_NE(program.err().find("Could not initialize the JACK backend: "), std::string::npos)
        << program.err();
}

TEST(BackendProgramWine, WasapiChoiceRunsOrFailsWithItsMessage) {
    Program program({"-b", "wasapi"});
    ASSERT_TRUE(program.running());
    bool settled = wait_until(
        [&] {
            std::string e = program.err();
            return e.find("Could not initialize the WASAPI backend: ") != std::string::npos ||
                   e.find("Sidechain inputs are not supported with this audio backend") != std::string::npos;
        },
        30000);
    ASSERT_TRUE(settled) << program.err();
    std::string e = program.err();
    if (e.find("Could not initialize the WASAPI backend: ") != std::string::npos) {
        EXPECT_TRUE(program.wait(30s).has_value());
    } else {
        EXPECT_NE(e.find("Use the '--input-device' option to choose an input device."), std::string::npos)
            << e;
        EXPECT_EQ(program.stop(30s), 0);
    }
}

TEST(BackendProgramWine, AutoFallsThroughToTheDummyOrWasapi) {
    Program program({});
    ASSERT_TRUE(program.running());
    bool settled = wait_until(
        [&] {
            std::string e = program.err();
            return e.find("Using the WASAPI backend") != std::string::npos ||
                   e.find("Falling back to the dummy audio backend, audio and MIDI will not work") !=
                       std::string::npos;
        },
        30000);
    ASSERT_TRUE(settled) << program.err();
    EXPECT_EQ(program.err().find("JACK backend"), std::string::npos);
    EXPECT_EQ(program.stop(30s), 0);
}
#endif

// A server that stops answering (SIGSTOP) must not keep the program from
// ending: Ctrl-C ends it after a bounded wait, with a message, its logs written.
TEST(BackendProgram, FrozenServerDoesNotKeepTheProgramFromEnding) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-e2e-frozen"));
    ASSERT_TRUE(server);
    Program program({"-b", "jack"}, server->name());
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(program.wait_for_text("Audio inputs are not connected", 20000)) << program.err();
    std::this_thread::sleep_for(300ms);
    server->freeze();
    const auto began = std::chrono::steady_clock::now();
    auto code = program.stop(15s);
    server->thaw();
    ASSERT_TRUE(code.has_value()) << "the program waited for the frozen server\n" << program.err();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(*code, 0) << program.err();
    EXPECT_NE(program.err().find("The JACK audio server did not answer within 2 seconds; ending without it"),
              std::string::npos)
        << program.err();
}
