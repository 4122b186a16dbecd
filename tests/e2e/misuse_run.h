// A run of the built program as a careless or hostile user meets it: a
// private folder that holds the session log, the preset bank, the temporary
// folder and the stop file, so nothing the run does reaches the user's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/support/subprocess.h"

namespace larkspur::test {

class MisuseRun {
public:
    MisuseRun() {
#if defined(_WIN32)
        // Under Wine the program opens its editor on the one desktop all test
        // programs share: its window must not land in another test's window test.
        EXPECT_TRUE(display_.acquired()) << "the test display stayed busy";
#endif
        dir_ = std::filesystem::temp_directory_path() /
               ("larkspur-e2e-misuse-" + std::to_string(platform::monotonic_ns()));
        std::filesystem::create_directories(dir_);
    }
    ~MisuseRun() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    MisuseRun(const MisuseRun&) = delete;
    MisuseRun& operator=(const MisuseRun&) = delete;

    EnvChanges env() const {
        return {
            {"LOCALAPPDATA", dir_.string()}, {"APPDATA", dir_.string()},
                {"XDG_STATE_HOME", (dir_ / "state").string()}, {"XDG_DATA_HOME", (dir_ / "data").string()},
                {"LARKSPUR_NEO_STOP_FILE", stop_file().string()}, {"LARKSPUR_NEO_LOG_FILE", std::nullopt},
                {"LARKSPUR_NEO_MIRA_DIR", std::nullopt}, {"JACK_DEFAULT_SERVER", "larkspur-e2e-no-server"},
                {"JACK_NO_START_SERVER", "1"},
#if !defined(_WIN32)
                {"DISPLAY", std::nullopt},
#endif
        };
    }
    const std::filesystem::path& dir() const {
        return dir_;
    }
    std::filesystem::path stop_file() const {
        return dir_ / "stop";
    }
    std::filesystem::path session_log() const {
        return dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log";
    }
    std::string session_log_text() const {
        auto text = platform::read_file(session_log());
        return text.ok() ? text.value() : std::string();
    }

private:
#if defined(_WIN32)
    DisplayLock display_;
#endif
    std::filesystem::path dir_;
};

inline const std::filesystem::path& standalone_program() {
    static const std::filesystem::path p = built_program("larkspur_neo_standalone");
    return p;
}

template <typename Pred> bool eventually(std::chrono::milliseconds limit, Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

} // namespace larkspur::test
