// POSIX implementation of the platform seam (Linux).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/library_image.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace larkspur::platform {

// The path must be absolute because dlopen searches the system folders for a name without a slash.
// The image check comes before dlopen, as a truncated file could otherwise fault while being
// mapped.
Result<LibraryHandle> load_library(const fs::path& absolute_path) {
    if (!absolute_path.is_absolute()) {
        return make_error("not an absolute path: " + absolute_path.string());
    }
    if (auto image = check_library_image(absolute_path); !image.ok()) {
        return make_error(image.error());
    }
    // Clears an older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one is a load error
    // and not a crash at its first call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void* handle = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return make_error(why != nullptr ? why : "dlopen failed");
    }
    return LibraryHandle{handle};
}

void* find_symbol(LibraryHandle library, const char* name) {
    if (!library) {
        return nullptr;
    }
    return dlsym(library.native, name);
}

// The handle is passed by value, so the caller's copy still tests true afterwards and must not be
// used again. Addresses obtained from find_symbol may no longer be used once the library is
// unmapped.
void unload_library(LibraryHandle library) {
    if (library) {
        dlclose(library.native);
    }
}

std::string shared_library_file_name(std::string_view base_name) {
    return "lib" + std::string(base_name) + ".so";
}

fs::path executable_path() {
    std::error_code ec;
    // The kernel's link to the running binary. If it cannot be read the path is empty, and
    // executable_dir() is then empty too.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path executable_dir() {
    return executable_path().parent_path();
}

std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    // Only an unset variable gives nullopt. One set to nothing gives an empty string, which the
    // folder lookups below treat as unset.
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}

void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

namespace {
std::optional<fs::path> home_dir() {
    auto home = get_env("HOME");
    if (!home || home->empty()) {
        return std::nullopt;
    }
    return fs::path(*home);
}

// Takes the first non-empty source in order: the primary variable, the XDG variable, then the
// suffix under HOME. With APPDATA empty, XDG_DATA_HOME unset and HOME=/home/u, roaming_data_dir()
// gives /home/u/.local/share. Nothing is created or checked for existence.
std::optional<fs::path> env_dir_or(const char* primary, const char* xdg, const char* home_suffix) {
    if (auto v = get_env(primary); v && !v->empty()) {
        return fs::path(*v);
    }
    if (auto v = get_env(xdg); v && !v->empty()) {
        return fs::path(*v);
    }
    if (auto h = home_dir()) {
        return *h / home_suffix;
    }
    return std::nullopt;
}
} // namespace

std::optional<fs::path> roaming_data_dir() {
    return env_dir_or("APPDATA", "XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> local_data_dir() {
    return env_dir_or("LOCALAPPDATA", "XDG_STATE_HOME", ".local/state");
}

fs::path temp_dir() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        if (auto v = get_env(name); v && !v->empty()) {
            return fs::path(*v);
        }
    }
    return fs::path("/tmp");
}

// For user id 1000 and no variables set this is /tmp/kelvar-1000. The name is predictable, so
// create_private_dirs must confirm that a folder already there is a real one of this user.
std::optional<fs::path> user_private_temp_dir() {
    fs::path dir = temp_dir() / ("kelvar-" + std::to_string(::geteuid()));
    if (!create_private_dirs(dir, temp_dir()).ok()) {
        return std::nullopt;
    }
    return dir;
}

namespace {
// lstat does not follow a link, so a link to a folder fails the folder test even when its target
// belongs to the user.
Result<void> check_own_folder(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return make_error("cannot inspect " + dir.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return make_error(dir.string() + " is not a folder");
    }
    if (st.st_uid != ::geteuid()) {
        return make_error(dir.string() + " belongs to another user");
    }
    return {};
}
} // namespace

Result<void> create_private_dirs(const fs::path& dir, const fs::path& base) {
    if (dir.empty()) {
        return make_error("empty folder name");
    }
    // The relative path starts with ".." when dir lies outside base, and is empty when the two
    // cannot be related, as with one absolute and one relative path. In both cases the folders in
    // between are not checked.
    const fs::path below = base.empty() ? fs::path() : dir.lexically_relative(base);
    const bool check_below = !below.empty() && *below.begin() != "..";
    const std::size_t base_parts =
        check_below ? static_cast<std::size_t>(std::distance(base.begin(), base.end())) : 0;
    fs::path partial;
    std::size_t depth = 0;
    for (const auto& part : dir) {
        partial /= part;
        ++depth;
        // An existing name is accepted here whatever it is. A plain file in the middle makes the
        // next mkdir fail, and one at the end is refused by the final check_own_folder.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return make_error("cannot create " + partial.string() + ": " + std::strerror(errno));
        }
        // Folders up to and including base are exempt, since /tmp belongs to root. For base /tmp
        // and dir /tmp/a/b, base has two parts ("/" and "tmp"), so /tmp/a at depth 3 is checked
        // here, before anything is made inside it, and /tmp/a/b by the call after the loop.
        if (check_below && depth > base_parts && partial != dir) {
            if (auto own = check_own_folder(partial); !own) {
                return own;
            }
        }
    }
    return check_own_folder(dir);
}

AppendFile::~AppendFile() {
    close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        // Closes the file held so far, which would leak once handle_ is overwritten.
        close();
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

namespace {
// Opens without blocking (a FIFO with no reader or writer would wait forever)
// and keeps the descriptor only for a regular file, which then blocks as usual.
Result<int> open_regular(const fs::path& path, int flags, mode_t mode = 0) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file tested is the one that will be
    // used even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return make_error("cannot open " + path.string() + ": not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
} // namespace

Result<AppendFile> AppendFile::open(const fs::path& path) {
    // O_APPEND makes the system move to the end of the file for each write, so several handles do
    // not overwrite each other's data.
    auto opened = open_regular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    if (!opened.ok()) {
        return make_error(opened.error());
    }
    const int fd = opened.value();
    AppendFile f;
    f.handle_ = fd;
    return f;
}

bool AppendFile::write(std::string_view bytes) {
    if (!is_open()) {
        return false;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(static_cast<int>(handle_), p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t AppendFile::size() const {
    struct stat st {};
    if (!is_open() || ::fstat(static_cast<int>(handle_), &st) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// May be called repeatedly: the handle is reset, so the destructor does nothing after an explicit
// close or a move.
void AppendFile::close() {
    if (is_open()) {
        ::close(static_cast<int>(handle_));
        handle_ = invalid_handle;
    }
}

// The temporary file sits beside the target, since rename cannot cross file systems. For process
// 4321, "a.json" is written as "a.json.tmp-4321". Until the rename the old file is untouched, and
// the failures handled before it remove the temporary one. If the target is a link, the link
// itself is replaced, not the file it points to.
Result<void> write_file_atomically(const fs::path& path, std::string_view contents) {
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return make_error("cannot create " + tmp.string() + ": " + std::strerror(errno));
    }
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Saved first, because close and unlink may overwrite errno before the message is
            // built.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return make_error("cannot write " + tmp.string() + ": " + std::strerror(err));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Must come before the rename: otherwise a power failure could leave the new name pointing at
    // contents that never reached the disk.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return make_error("cannot flush " + tmp.string() + ": " + std::strerror(err));
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return make_error("cannot replace " + path.string() + ": " + std::strerror(err));
    }
    // Make the rename itself durable.
    if (int dfd =
            ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // Success is returned even if the folder could not be opened or flushed, because the new
    // contents are already in place under the target name.
    return {};
}

Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
    auto opened = open_regular(path, O_RDONLY);
    if (!opened.ok()) {
        return make_error(opened.error());
    }
    const int fd = opened.value();
    // Closes the descriptor as well as building the error, so it may only be used as the last step
    // before returning.
    auto too_large = [&] {
        ::close(fd);
        return make_error("cannot read " + path.string() + ": larger than " + std::to_string(max_bytes) +
                          " bytes");
    };
    struct stat st {};
    // Refuses a file known to be too large before reading it. The size is only a first hint: files
    // under /proc report 0, so the loop keeps its own count.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        return too_large();
    }
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return make_error("cannot read " + path.string() + ": " + std::strerror(err));
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read.
        if (static_cast<std::uint64_t>(n) > max_bytes - out.size()) {
            return too_large();
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t unix_time_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0) {
        return 0;
    }
    // The nanoseconds are cut, not rounded: 1 s and 999999999 ns give 1999 ms.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000ull +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ull;
}

void random_bytes(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // With flags 0 the call waits until the system's source has been seeded. A large request
        // may be filled only in part, so the next call continues after the bytes already done.
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// Goes straight to the descriptor with no buffer, so the text is out before fatal() calls abort,
// which need not flush buffered streams.
void write_stderr(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // no console: a diagnostic that cannot be written is dropped
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

namespace {
// The one flag behind both a real signal and request_interrupt(). It is atomic because a handler
// may set it at any moment while other threads read it.
std::atomic<bool> g_interrupted{false};

// Only stores the flag. A handler can interrupt the program in the middle of an allocation or a
// log write, so neither may be done here.
extern "C" void on_interrupt_signal(int) {
    g_interrupted.store(true);
}
} // namespace

// With SIGPIPE ignored the write returns EPIPE, which write_stderr drops and AppendFile::write
// reports as false.
void ignore_broken_pipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

void install_interrupt_handler() {
    static std::atomic<bool> installed{false};
    // The exchange lets one caller through even when two threads arrive together; later calls
    // leave the handlers as they are.
    if (installed.exchange(true)) {
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = on_interrupt_signal;
    sigemptyset(&sa.sa_mask);
    // Restartable system calls resume after the handler instead of failing with EINTR. A blocked
    // read may therefore not wake on Ctrl-C, and the program has to poll interrupt_requested().
    sa.sa_flags = SA_RESTART;
    // Also over an ignored SIGINT: a script that starts the program in the
    // background (where the shell has it ignored) stops it with `kill -INT`.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // The terminal closed: the run ends as on Ctrl-C. A program started under
    // nohup was asked to outlive its terminal, so an ignored SIGHUP stays so.
    struct sigaction hang_up {};
    if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &sa, nullptr);
    }
}

// Reading does not reset the flag: it stays true until clear_interrupt().
bool interrupt_requested() {
    return g_interrupted.load();
}
void request_interrupt() {
    g_interrupted.store(true);
}
void clear_interrupt() {
    g_interrupted.store(false);
}

} // namespace larkspur::platform
