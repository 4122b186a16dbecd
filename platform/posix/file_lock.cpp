// POSIX: the file lock (flock) and the access a save checks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace larkspur::platform {

FileLock::~FileLock() {
    if (handle_ != invalid_handle) ::close(static_cast<int>(handle_)); // releases the lock
}

// The source gives up its handle, so its destructor does not close the descriptor and drop the
// lock that has just moved here.
FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this test a self-move would close the very handle it is meant to keep. Otherwise a
    // lock already held here is released before the new one is taken over.
    if (this != &other) {
        if (handle_ != invalid_handle) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

// Each call opens the file anew, and flock belongs to that open file, so two FileLock objects in
// one process exclude each other as two programs do. The lock file itself stays on disk after
// release.
Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return make_error("cannot open the lock file " + lock_file.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return make_error("cannot open the lock file " + lock_file.string() + ": not a regular file");
    }
    // From here the object owns the descriptor, so the returns below that do not hand it on close
    // it through the destructor.
    FileLock lock;
    lock.handle_ = fd;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return std::optional<FileLock>(std::move(lock));
        }
        // Another holder is an expected outcome and not an error: the caller gets a successful
        // Result with an empty optional.
        if (errno == EWOULDBLOCK) {
            return std::optional<FileLock>();
        }
        if (errno != EINTR) {
            return make_error("cannot lock " + lock_file.string() + ": " + std::strerror(errno));
        }
    }
}

// Polls try_acquire about every 10 ms. The deadline is tested after a failed try, so a limit of 0
// still tries once. With 25 ms the tries fall at roughly 0, 10, 20 and 30 ms, and the last one
// gives up. An error other than a held lock ends the wait at once.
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
            return make_error("cannot lock " + lock_file.string() + ": another program holds it");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileAccess file_access(const std::filesystem::path& path) {
    FileAccess access;
    struct stat st {};
    // stat follows links, so the answers describe the target. If it fails for whatever reason, all
    // four fields stay false.
    if (::stat(path.c_str(), &st) != 0) return access;
    access.exists = true;
    access.regular = S_ISREG(st.st_mode);
    access.own = st.st_uid == ::geteuid();
    access.writable = ::access(path.c_str(), W_OK) == 0;
    return access;
}

} // namespace larkspur::platform
