// A folder of the running test's own for the files it leaves for a person to
// look at (pictures): <build>/test-output/<Suite.Test>-<stamp>/. Every run gets
// a fresh one, so runs in parallel (two builds' ctest, a loop beside CI) never
// write over each other's files, and a picture always belongs to the run that
// checked it. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace larkspur::test {

inline std::filesystem::path test_output_dir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    const std::filesystem::path dir = std::filesystem::path(LARKSPUR_BIN_DIR).parent_path() / "test-output" /
                                      (name + "-" + std::to_string(platform::monotonic_ns()));
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace larkspur::test
