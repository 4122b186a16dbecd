// The editor log: a plain text file of the window-hosting steps, one message a
// line, no stamp. Nothing in the program reads it back.
//
// It lives in a folder private to the user inside the temporary folder, is
// opened without following links, and starts afresh (the previous file kept as
// "<name>.1") once it passes editor_log_limit_bytes, so it cannot be pointed
// elsewhere by another local user and does not grow without bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace larkspur::editor {

inline constexpr const char* editor_log_file_name = "kelvar_editor_win32.log";
inline constexpr std::uint64_t editor_log_limit_bytes = 1024 * 1024;

// The log file's path (its folder is created when missing). Empty when no
// private folder could be made.
std::filesystem::path editor_log_path();

// Appends the message and a line feed. Any failure is swallowed; a log that
// cannot start afresh is said once on standard error and grows on. Callable
// from any thread.
void write_editor_log(std::string_view message);

} // namespace larkspur::editor
