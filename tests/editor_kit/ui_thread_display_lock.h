// One real-window test at a time on the test display, across processes: ctest
// runs test cases in parallel, and the display's pointer, focus and XDND
// selection are shared. The same lock folder as the toolkit's window tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace larkspur::test {

class DisplayLock {
public:
    DisplayLock() : path_(lock_path()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) return;
            // A holder that died leaves the folder behind; after a minute it is taken over.
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~DisplayLock() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    static std::filesystem::path lock_path() {
        std::string display = platform::get_env("LARKSPUR_TEST_DISPLAY").value_or("none");
        for (char& c : display)
            if (c == ':' || c == '/' || c == '\\' || c == '.') c = '_';
        return platform::temp_dir() / ("larkspur-window-test-lock" + display);
    }
    std::filesystem::path path_;
};

} // namespace larkspur::test
