#include "editor_kit/editor_log.h"

#include <atomic>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace larkspur::editor {

namespace {

std::string path_text(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace

fs::path editor_log_path() {
    auto dir = platform::user_private_temp_dir();
    if (!dir) {
        return {};
    }
    return *dir / editor_log_file_name;
}

void write_editor_log(std::string_view message) {
    const fs::path path = editor_log_path();
    if (path.empty()) {
        return;
    }
    auto file = platform::AppendFile::open(path);
    if (!file.ok()) {
        return;
    }
    if (file->size() > editor_log_limit_bytes) {
        file->close();
        fs::path previous = path;
        previous += ".1";
        std::error_code ec;
        fs::rename(path, previous, ec);
        if (ec) {
            // Something of the user's in the way (a folder at "<name>.1"): it
            // is not removed, and the log goes on growing past its limit. Told
            // once, not at every line; the next line tries again.
            static std::atomic<bool> told{false};
            if (!told.exchange(true)) {
                platform::write_stderr("[LarkspurNeo] cannot keep the editor log as " + path_text(previous) +
                                       ": " + ec.message() + "; it goes on in " + path_text(path) + "\n");
            }
        }
        file = platform::AppendFile::open(path);
        if (!file.ok()) {
            return;
        }
    }
    std::string line(message);
    line += '\n';
    file->write(line);
}

} // namespace larkspur::editor
