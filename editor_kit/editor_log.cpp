#include "editor_kit/editor_log.h"

#include <string>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace larkspur::editor {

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
