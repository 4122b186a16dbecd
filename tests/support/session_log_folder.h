// A test fixture that points LOCALAPPDATA at a fresh folder, so each test
// reads the session log that it alone wrote. Header-only: the plugin and host
// test programs include it without linking the subprocess helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace larkspur::test {

class SessionLogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::get_env("LOCALAPPDATA");
        dir_ = std::filesystem::temp_directory_path() /
               ("larkspur-session-" + std::to_string(platform::monotonic_ns()));
        std::filesystem::create_directories(dir_);
        platform::set_env("LOCALAPPDATA", dir_.string());
    }
    void TearDown() override {
        platform::set_env("LOCALAPPDATA", saved_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path log_file() const { return dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log"; }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        auto text = platform::read_file(log_file());
        if (text.ok()) {
            std::istringstream in(text.value());
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::optional<std::string> saved_;
    std::filesystem::path dir_;
};

} // namespace larkspur::test
