// The operating-system seam. Everything that differs between Windows and the
// POSIX systems is answered here; no other folder includes a system header.
// One header, one source per platform (posix/, win32/), chosen by CMake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace larkspur::platform {

// ---- Shared libraries -------------------------------------------------------

// An opaque handle of a loaded shared library; null when empty.
struct LibraryHandle {
    void* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
};

// Loads the library at an absolute path (never through the system search path).
// The error text is the system's own description of the failure.
Result<LibraryHandle> load_library(const std::filesystem::path& absolute_path);
// The address of an exported symbol, or nullptr.
void* find_symbol(LibraryHandle library, const char* name);
void unload_library(LibraryHandle library);

// The platform's file name of a shared library: "mira_dsp" -> "libmira_dsp.so" or "mira_dsp.dll".
std::string shared_library_file_name(std::string_view base_name);

// ---- Places -----------------------------------------------------------------

// The running program's full path and its folder.
std::filesystem::path executable_path();
std::filesystem::path executable_dir();

// An environment variable's value; nullopt when unset. Values are UTF-8.
std::optional<std::string> get_env(const char* name);
// Sets (or, with nullopt, removes) an environment variable; for tests and child set-up.
void set_env(const char* name, const std::optional<std::string>& value);

// Roaming application data (Windows APPDATA). On POSIX: APPDATA when set, else
// $XDG_DATA_HOME, else ~/.local/share. nullopt when none can be found.
std::optional<std::filesystem::path> roaming_data_dir();
// Local application data (Windows LOCALAPPDATA). On POSIX: LOCALAPPDATA when
// set, else $XDG_STATE_HOME, else ~/.local/state.
std::optional<std::filesystem::path> local_data_dir();
// The temporary folder: %TEMP% on Windows; $XDG_RUNTIME_DIR, $TMPDIR or /tmp on POSIX.
std::filesystem::path temp_dir();

// A folder inside temp_dir() that belongs to this user alone, created when
// missing ("kelvar-<uid>" with mode 0700 on POSIX, where the temporary folder
// may be shared; "Kelvar" under the per-user %TEMP% on Windows). nullopt when
// it cannot be made safely (e.g. another user owns that name).
std::optional<std::filesystem::path> user_private_temp_dir();

// ---- Files ------------------------------------------------------------------

// Creates a folder and its missing parents. Folders created by this call are
// private to the user (mode 0700 on POSIX); an existing final folder must be
// a real folder owned by the user, not a link, or the call fails. With `base`
// (a folder that `dir` lies in, such as the temporary folder), every folder
// below it on the way to `dir` is checked so too: in a shared folder another
// user could have planted a link at any of them.
Result<void> create_private_dirs(const std::filesystem::path& dir, const std::filesystem::path& base = {});

// An append-only file opened without following a link at its last component,
// created private to the user (0600) when missing. Only a regular file is
// opened: a FIFO or a device in its place is refused without blocking. Safe to write from one
// thread at a time; different handles to one file interleave whole writes.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    static Result<AppendFile> open(const std::filesystem::path& path);
    bool is_open() const { return handle_ != invalid_handle; }
    // Writes all bytes in one call; false when the write failed.
    bool write(std::string_view bytes);
    // The file's present size in bytes, or 0 when unknown.
    std::uint64_t size() const;
    void close();

private:
    static constexpr std::intptr_t invalid_handle = -1;
    std::intptr_t handle_ = invalid_handle;
};

// Replaces a file's contents atomically: writes a temporary file in the same
// folder, flushes it to disk, renames it over the target. Readers see either
// the old or the new file, never a part.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents);
// Reads a whole regular file (a FIFO or a device is refused without blocking)
// of at most max_bytes; a larger one is an error.
inline constexpr std::uint64_t kNoSizeLimit = ~std::uint64_t{0};
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes = kNoSizeLimit);

// An advisory lock on a lock file, held while the object lives: an flock on
// POSIX, LockFileEx on Windows. Other programs that take the same lock wait;
// the system releases it when the process ends, however it ends.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when missing (private to the user, never through a
    // link at its last component) and waits for the lock at most `limit_ms`.
    static Result<FileLock> acquire(const std::filesystem::path& lock_file, int limit_ms);
    // The same without waiting: an empty optional while another holder has it.
    static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& lock_file);

private:
    static constexpr std::intptr_t invalid_handle = -1;
    std::intptr_t handle_ = invalid_handle;
};

// What a save may do to a file it is about to replace.
struct FileAccess {
    bool exists = false;
    bool regular = false;  // a regular file (after following links)
    bool own = false;      // owned by this user (always true on Windows)
    bool writable = false; // not read-only for this user
};
FileAccess file_access(const std::filesystem::path& path);

// ---- Time, randomness -------------------------------------------------------

// A monotonic clock in nanoseconds, for measuring durations.
std::uint64_t monotonic_ns();
// Milliseconds since 1970-01-01 UTC from the precise system clock; 0 before it.
std::uint64_t unix_time_ms();
// Fills the span from the system's random source.
void random_bytes(std::span<std::byte> out);

// ---- Process ----------------------------------------------------------------

// The program's arguments as UTF-8. On Windows they are read again from the
// wide command line, since main's narrow arguments are in the ANSI code page
// and would garble a device name with accents; elsewhere argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// Writes to standard error unbuffered; a failed write (no console) is ignored.
void write_stderr(std::string_view text);

// A write to a pipe whose reader has gone (standard error piped into `head`)
// fails with an error instead of ending the process; every write of ours
// already treats a failed write as dropped. A no-op where there is no such signal.
void ignore_broken_pipe();

// Installs the console interrupt handler once per process: Ctrl-C, Ctrl-Break
// and the console window's close on Windows; SIGINT, SIGTERM and SIGHUP on
// POSIX. After it, interrupt_requested() turns true on an interrupt, which
// the program honours by ending in its shutdown order. A program installs it
// first of all, so that an interrupt during its start is taken too.
void install_interrupt_handler();
bool interrupt_requested();
// Test-only and internal stop path: behaves as if the user pressed Ctrl-C.
void request_interrupt();
void clear_interrupt();

} // namespace larkspur::platform
