// Windows: the file lock (LockFileEx) and the access a save checks.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace larkspur::platform {

FileLock::~FileLock() {
    if (handle_ != invalid_handle) CloseHandle(reinterpret_cast<HANDLE>(handle_)); // releases the lock
}

// The source gives up the handle, or both objects would close it.
FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

// Closing the handle held so far releases its lock. The self check keeps an object from closing
// the very handle it is to keep.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != invalid_handle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

// Has three outcomes: an error, a held lock, or an empty optional when the lock is held through
// another handle. The file is created when missing and stays behind after the lock is released.
Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file) {
    const std::string name = narrow(lock_file.native());
    HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return make_error("cannot open the lock file " + name);
    }
    // From here on the object owns the handle, so every return that does not pass it on closes it.
    FileLock lock;
    lock.handle_ = reinterpret_cast<std::intptr_t>(h);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        return make_error("cannot open the lock file " + name + ": not a regular file");
    }
    // The lock covers one byte at offset 0. Windows allows a locked range past the end of a file,
    // so an empty file will do.
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        return std::optional<FileLock>(std::move(lock));
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION) {
        return std::optional<FileLock>();
    }
    return make_error("cannot lock " + name + ": error " + std::to_string(GetLastError()));
}

// Retries only while the lock is held elsewhere; any other error returns at once. The deadline is
// tested after a try, so a limit of 0 still tries once, and with 25 ms the tries come at about 0,
// 10, 20 and 30 ms at the soonest.
Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file, int limit_ms) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        auto tried = try_acquire(lock_file);
        if (!tried) {
            return make_error(tried.error());
        }
        if (tried.value()) {
            return std::move(*tried.value());
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            return make_error("cannot lock " + narrow(lock_file.native()) + ": another program holds it");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A path whose attributes cannot be read gets the default result. A folder exists but is not
// regular, and writable reflects the read-only attribute alone.
FileAccess file_access(const std::filesystem::path& path) {
    FileAccess access;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return access;
    access.exists = true;
    access.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    access.own = true;
    access.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return access;
}

} // namespace larkspur::platform
