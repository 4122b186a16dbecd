// The whole program read and played through screen-reader interfaces.
// Linux: started on the dummy backend with the test display and a session bus
// of the test's own, it appears to an AT-SPI client (which turns the
// session's accessibility status on) under the program's name with its editor
// window as a frame of the editor's title; the client finds the TIME knob's read-out, turns the knob
// with the wheel there and hears the new read-out, types a preset name into
// the save box through the editable-text interface and clicks SAVE, and the
// program saves the preset under that name.
// Windows: a UI Automation client in another process reads the program's
// window and its texts. Either way the program still ends as it should (on
// Linux also after its session bus has gone away). Skipped without a test
// display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/host_shell.h"
#include "tests/support/subprocess.h"

#ifndef _WIN32
#include <nlohmann/json.hpp>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace larkspur;
using namespace std::chrono_literals;

namespace {

bool eventually(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

#ifndef _WIN32

TEST(EditorAccessibility, TheProgramsWindowIsReadAndPlayedOnTheAccessibilityBus) {
    auto display = platform::get_env("LARKSPUR_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    if (test::run_host("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    // The client moves the display's pointer.
    test::DisplayLock lock;
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    const fs::path dir =
        fs::temp_directory_path() / ("larkspur-e2e-a11y-" + std::to_string(platform::monotonic_ns()));
    fs::create_directories(dir);
    std::string error;
    // The bus's accessibility launcher gets no display: it leaves the shared
    // display's root window alone, and clients find it through this bus.
    auto bus =
        test::ChildProcess::spawn("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"},
                                  {{"DISPLAY", std::nullopt}}, error);
    ASSERT_NE(bus, nullptr) << error;
    std::string address;
    ASSERT_TRUE(eventually(10s, [&] {
        std::string out = bus->stdout_text();
        auto end = out.find('\n');
        if (end == std::string::npos) return false;
        address = out.substr(0, end);
        return true;
    }));
    const test::EnvChanges common = {
        {"DBUS_SESSION_BUS_ADDRESS", address},
        {"LOCALAPPDATA", dir.string()},
        {"APPDATA", dir.string()},
        {"TMPDIR", dir.string()},
        {"XDG_RUNTIME_DIR", std::nullopt},
    };
    test::EnvChanges program_env = common;
    program_env.push_back({"DISPLAY", *display});
    program_env.push_back({"LARKSPUR_NEO_STOP_FILE", (dir / "stop").string()});
    program_env.push_back({"JACK_DEFAULT_SERVER", "larkspur-e2e-no-server"});
    program_env.push_back({"JACK_NO_START_SERVER", "1"});
    program_env.push_back({"KELVAR_NO_DROP", "1"});
    auto program = test::ChildProcess::spawn(test::built_program("larkspur_neo_standalone"), {"-b", "dummy"},
                                             program_env, error);
    ASSERT_NE(program, nullptr) << error;

    auto client = test::ChildProcess::spawn(
        "/usr/bin/python3", {LARKSPUR_ATSPI_CLIENT, "--play", "Night Drive", "Kelvar Larkspur Neo"}, common,
        error);
    ASSERT_NE(client, nullptr) << error;
    auto client_code = client->wait_for(40s);
    const std::string said = client->stdout_text() + client->stderr_text();
    std::string frame_name, frame_role, app_role, app_name;
    std::set<std::string> names; // of the frame's children at the first read, as a screen reader says them
    bool first_tree = true, done = false;
    nlohmann::json readout = nlohmann::json::object(), set = nlohmann::json::object();
    std::istringstream lines(client->stdout_text());
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        if (j.contains("error")) ADD_FAILURE() << "client: " << j["error"];
        const std::string kind = j.value("kind", "");
        if (kind == "frame") {
            frame_name = j.value("name", "");
            frame_role = j.value("role", "");
        }
        if (kind == "app") {
            app_role = j.value("role", "");
            app_name = j.value("name", "");
        }
        if (kind == "tree" && first_tree) {
            for (const auto& node : j["nodes"]) names.insert(node.value("name", ""));
            first_tree = false;
        }
        if (kind == "readout") readout = j;
        if (kind == "set") set = j;
        if (kind == "done") done = true;
    }
    EXPECT_EQ(client_code, std::optional<int>(0)) << said;
    EXPECT_TRUE(done) << said;
    // The host names the program; the client found it by that name.
    EXPECT_EQ(app_name, "Kelvar Larkspur Neo");
    EXPECT_EQ(app_role, "application");
    EXPECT_EQ(frame_role, "frame");
    EXPECT_EQ(frame_name, "Kelvar Larkspur Neo");
    // The section titles, the preset the editor opens with, knob captions and
    // the TIME knob's read-out, the save box.
    for (const char* text :
         {"DELAY", "SIDECHAIN", "MOTION", "DELAY ENVELOPES", "SIDECHAIN DELAY", "Init Echo", "BYPASS", "TIME",
          "FEEDBACK", "LOW CUT", "MODE", "300 ms", "SAVE", "SAVE AS\u2026"})
        EXPECT_EQ(names.count(text), 1u) << text << " in " << said;

    // One wheel notch over the read-out turned the knob down a step (0.1414
    // - 0.02 of the range: 20 + 1980 x 0.1214 ms); the new read-out came as a
    // name-change event of the read-out itself.
    EXPECT_EQ(readout.value("before", ""), "300 ms") << said;
    EXPECT_EQ(readout.value("after", ""), "260 ms") << said;
    EXPECT_EQ(readout.value("source", ""), "260 ms") << said;

    // The name typed through the interface is in the field, and the SAVE
    // click saved the preset under it.
    EXPECT_TRUE(set.value("ok", false)) << said;
    EXPECT_EQ(set.value("text", ""), "Night Drive");
    const fs::path bank = dir / "Kelvar" / "Larkspur" / "presets.json";
    std::string saved;
    EXPECT_TRUE(eventually(5s,
                           [&] {
                               auto text = platform::read_file(bank);
                               if (text.ok()) saved = text.value();
                               return saved.find("\"Night Drive\"") != std::string::npos;
                           }))
        << bank << ": " << saved << "\n"
        << program->stderr_text();

    // The bus going away leaves the program running.
    bus->interrupt();
    bus->wait_for(5s);
    EXPECT_FALSE(program->wait_for(1s).has_value()) << program->stderr_text();
    std::ofstream(dir / "stop") << "stop\n";
    auto code = program->wait_for(15s);
    EXPECT_EQ(code, std::optional<int>(0)) << program->stderr_text();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

#else

HWND find_editor(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(w, title, 64);
            if (owner != s->process || std::wstring(title) != L"Kelvar Larkspur Neo") return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(EditorAccessibility, TheProgramsWindowIsReadThroughUiAutomation) {
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    test::DisplayLock lock;
    ASSERT_TRUE(lock.acquired()) << "the test display stayed busy";
    const fs::path dir =
        fs::temp_directory_path() / ("larkspur-e2e-a11y-" + std::to_string(platform::monotonic_ns()));
    fs::create_directories(dir);
    const test::EnvChanges env = {
        {"LOCALAPPDATA", dir.string()},
        {"APPDATA", dir.string()},
        {"TMPDIR", dir.string()},
        {"TEMP", dir.string()},
        {"TMP", dir.string()},
        {"LARKSPUR_NEO_STOP_FILE", (dir / "stop").string()},
        {"JACK_DEFAULT_SERVER", "larkspur-e2e-no-server"},
        {"JACK_NO_START_SERVER", "1"},
        {"KELVAR_NO_DROP", "1"},
    };
    std::string error;
    auto program = test::ChildProcess::spawn(test::built_program("larkspur_neo_standalone"), {"-b", "dummy"},
                                             env, error);
    ASSERT_NE(program, nullptr) << error;
    HWND window = nullptr;
    ASSERT_TRUE(eventually(30s, [&] {
        window = find_editor(DWORD(program->id()));
        return window != nullptr && IsWindowVisible(window);
    })) << program->stderr_text();

    const fs::path out = dir / "uia.txt";
    auto client = test::ChildProcess::spawn(
        test::built_program("uia_client"),
        {std::to_string(reinterpret_cast<std::uintptr_t>(window)), out.string()}, {}, error);
    ASSERT_NE(client, nullptr) << error;
    EXPECT_EQ(client->wait_for(30s), std::optional<int>(0));
    auto text = platform::read_file(out);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value().rfind("root 50032 Kelvar Larkspur Neo", 0), 0u) << text.value();
    // Its children: section titles, a knob's caption and read-out, the preset
    // the editor opens with as texts, the save box's field as an edit.
    for (const char* line : {"child 50020 DELAY (", "child 50020 SIDECHAIN (", "child 50020 MOTION (",
                             "child 50020 DELAY ENVELOPES (", "child 50020 TIME (", "child 50020 300 ms (",
                             "child 50020 Init Echo (", "child 50020 SAVE (", "child 50004 "})
        EXPECT_NE(text.value().find(line), std::string::npos) << line << " in " << text.value();

    std::ofstream(dir / "stop") << "stop\n";
    EXPECT_EQ(program->wait_for(15s), std::optional<int>(0)) << program->stderr_text();
    // A program that did not stop still holds its log open, and under Wine a
    // folder with a file pending deletion is never emptied: it goes first.
    program.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

#endif

} // namespace
