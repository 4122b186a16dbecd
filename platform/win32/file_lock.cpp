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

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != invalid_handle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file, int limit_ms) {
    const std::string name = narrow(lock_file.native());
    HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return make_error("cannot open the lock file " + name);
    }
    FileLock lock;
    lock.handle_ = reinterpret_cast<std::intptr_t>(h);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        return make_error("cannot open the lock file " + name + ": not a regular file");
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        if (std::chrono::steady_clock::now() >= give_up) {
            return make_error("cannot lock " + name + ": another program holds it");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock;
}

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
