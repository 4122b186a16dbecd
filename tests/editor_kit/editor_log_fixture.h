// Points the temporary folder (and so the editor log) at a fresh folder of
// the test for the fixture's life, and reads the log back.
#pragma once

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor_kit/editor_log.h"
#include "platform/platform.h"

namespace larkspur::test {

class ScopedTempFolder {
public:
    ScopedTempFolder() {
        dir_ = std::filesystem::temp_directory_path() /
               ("larkspur-editor-log-" + std::to_string(platform::monotonic_ns()));
        std::filesystem::create_directories(dir_);
        point_at(dir_);
    }
    ~ScopedTempFolder() {
        for (auto& [name, value] : saved_) {
            platform::set_env(name, value);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // Makes the temporary folder `dir` (which need not exist).
    void point_at(const std::filesystem::path& dir) {
        for (const char* name : kVariables) {
            if (saved_.size() < std::size(kVariables)) {
                saved_.emplace_back(name, platform::get_env(name));
            }
            platform::set_env(name, dir.string());
        }
    }
    const std::filesystem::path& dir() const { return dir_; }

    // The editor log's lines (without their line feeds); empty when there is no log.
    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        const std::filesystem::path path = editor::editor_log_path();
        if (path.empty()) {
            return lines;
        }
        auto text = platform::read_file(path);
        if (!text.ok()) {
            return lines;
        }
        std::istringstream in(text.value());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
    std::filesystem::path dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace larkspur::test
