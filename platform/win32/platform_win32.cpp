// Windows implementation of the platform seam.
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/library_image.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace fs = std::filesystem;

namespace larkspur::platform {

namespace {
// The default argument is evaluated at the call, before anything in the body can change the
// thread's last error. Callers that clean up first save the code and pass it in.
std::string last_error_text(DWORD code = GetLastError()) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it must go back through LocalFree. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as there are no arguments to fill them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n != 0 && buf != nullptr) {
        text = narrow(std::wstring_view(buf, n));
        LocalFree(buf);
        // System messages end in a line break, which would split the error text they are put into.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    if (text.empty()) {
        text = "Windows error " + std::to_string(code);
    }
    return text;
}
} // namespace

// Only an absolute path is accepted, because the altered search path is defined only for one. The
// error text is either that of the image check or the loader's own.
Result<LibraryHandle> load_library(const fs::path& absolute_path) {
    if (!absolute_path.is_absolute()) {
        return make_error("not an absolute path: " + absolute_path.string());
    }
    // A cut-short or foreign file gets the loader's own error for a bad image,
    // before the loader itself looks at it.
    if (auto image = check_library_image(absolute_path); !image.ok()) {
        return make_error(image.error());
    }
    // LOAD_WITH_ALTERED_SEARCH_PATH: the library's own dependencies resolve beside it.
    // A broken or foreign file must not stop a console program with the system's
    // critical-error dialog, so that dialog is off for this thread during the call.
    DWORD previous_mode = 0;
    const BOOL mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE m = LoadLibraryExW(absolute_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before the error mode is put back, since that call may overwrite the last error.
    const DWORD load_error = GetLastError();
    if (mode_set) {
        SetThreadErrorMode(previous_mode, nullptr);
    }
    if (m == nullptr) {
        return make_error(last_error_text(load_error));
    }
    return LibraryHandle{reinterpret_cast<void*>(m)};
}

// Gives null for an empty handle as well as for a name the library does not export, so the caller
// has to test the result before using it.
void* find_symbol(LibraryHandle library, const char* name) {
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.native), name));
}

// Gives back one reference. Once the last one is gone the code is unmapped, and addresses obtained
// from find_symbol must no longer be called.
void unload_library(LibraryHandle library) {
    if (library) {
        FreeLibrary(static_cast<HMODULE>(library.native));
    }
}

std::string shared_library_file_name(std::string_view base_name) {
    return std::string(base_name) + ".dll";
}

// Returns an empty path on failure, and executable_dir then returns an empty one too.
fs::path executable_path() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        // A path that does not fit is cut and n equals the buffer's size, so only a smaller n
        // proves the path complete. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < buf.size()) {
            return fs::path(std::wstring(buf.data(), n));
        }
        buf.resize(buf.size() * 2);
    }
}

fs::path executable_dir() {
    return executable_path().parent_path();
}

// An unset variable gives no value, while one set to nothing gives an empty string, because the
// size asked for first counts the terminator and is then 1.
std::optional<std::string> get_env(const char* name) {
    std::wstring wname = widen(name);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        return std::nullopt;
    }
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
    // The second call returns the length without the terminator: for abc the first gives 4 and
    // this one 3, so the resize drops the extra character.
    value.resize(n);
    return narrow(value);
}

// The C runtime keeps its own copy of the environment for getenv, which SetEnvironmentVariableW
// does not update, so both are changed.
void set_env(const char* name, const std::optional<std::string>& value) {
    std::wstring wname = widen(name);
    if (value) {
        SetEnvironmentVariableW(wname.c_str(), widen(*value).c_str());
        _wputenv_s(wname.c_str(), widen(*value).c_str());
    } else {
        SetEnvironmentVariableW(wname.c_str(), nullptr);
        // An empty value is how _wputenv_s removes a variable.
        _wputenv_s(wname.c_str(), L"");
    }
}

// An empty variable counts as unset here; it would otherwise give an empty path, and files would
// land relative to the current folder.
std::optional<fs::path> roaming_data_dir() {
    if (auto v = get_env("APPDATA"); v && !v->empty()) {
        return fs::path(widen(*v));
    }
    return std::nullopt;
}

std::optional<fs::path> local_data_dir() {
    if (auto v = get_env("LOCALAPPDATA"); v && !v->empty()) {
        return fs::path(widen(*v));
    }
    return std::nullopt;
}

fs::path temp_dir() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // 0 means failure, and a count above the buffer's size is the length it would have needed, so
    // both fall back to a fixed folder.
    if (n == 0 || n > MAX_PATH + 1) {
        return fs::path(L"C:\\Windows\\Temp");
    }
    return fs::path(std::wstring(buf, n));
}

// Passes on a folder only after create_private_dirs has accepted it; a link or a plain file in its
// place gives no value.
std::optional<fs::path> user_private_temp_dir() {
    fs::path dir = temp_dir() / L"Kelvar";
    if (!create_private_dirs(dir).ok()) {
        return std::nullopt;
    }
    return dir;
}

Result<void> create_private_dirs(const fs::path& dir, const fs::path& base) {
    // Folders under the user's profile inherit an ACL that only the user (and
    // administrators) can write; creating them is enough to keep them private.
    std::error_code ec;
    fs::create_directories(dir, ec);
    // An error is ignored when the folder is there all the same, for instance because another
    // process made it at the same moment.
    if (ec && !fs::is_directory(dir)) {
        return make_error("cannot create " + dir.string() + ": " + ec.message());
    }
    // GetFileAttributesW describes a link itself, not its target, so a junction shows up as a
    // folder with the reparse flag and is refused below.
    DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        return make_error(dir.string() + " is not a folder");
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        return make_error(dir.string() + " is a link");
    }
    // With a base, each folder between it and dir is tested too, since a link higher up would also
    // redirect the path. For base\a\b the loop tests base\a and then base\a\b. A relative path
    // starting with .. means dir lies outside base, and the loop is skipped.
    if (!base.empty()) {
        const fs::path below = dir.lexically_relative(base);
        if (!below.empty() && *below.begin() != L"..") {
            fs::path partial = base;
            for (const auto& part : below) {
                partial /= part;
                const DWORD a = GetFileAttributesW(partial.c_str());
                if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    return make_error(partial.string() + " is a link");
                }
            }
        }
    }
    return {};
}

AppendFile::~AppendFile() {
    close();
}

// Leaves the source closed, so only one object ever closes the handle.
AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = invalid_handle;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    // Without this test a self-assignment would close the handle and then keep the invalid value.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = invalid_handle;
    }
    return *this;
}

// Asks for append access only, so Windows puts each write at the current end of the file, even
// when several processes log to it. Sharing delete access lets others rename or remove the file
// while it is open.
Result<AppendFile> AppendFile::open(const fs::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target;
    // a link in place of the log is refused below.
    HANDLE h =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return make_error("cannot open " + path.string() + ": " + last_error_text());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        return make_error("cannot open " + path.string() + ": it is a link");
    }
    // A device ("NUL", "CON") or a pipe in place of the log is not a file.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return make_error("cannot open " + path.string() + ": not a regular file");
    }
    AppendFile f;
    f.handle_ = reinterpret_cast<std::intptr_t>(h);
    return f;
}

// A partial write also counts as failure, though the bytes already written stay in the file.
bool AppendFile::write(std::string_view bytes) {
    if (!is_open()) {
        return false;
    }
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()),
                     &written, nullptr) &&
           written == bytes.size();
}

// Gives 0 for a closed file or a failed query as well, so 0 does not prove the file empty.
std::uint64_t AppendFile::size() const {
    LARGE_INTEGER s{};
    if (!is_open() || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &s)) {
        return 0;
    }
    return static_cast<std::uint64_t>(s.QuadPart);
}

// Resets the handle so that a second close, or the destructor after it, does nothing.
void AppendFile::close() {
    if (is_open()) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = invalid_handle;
    }
}

// The contents go to a second file in the same folder, which then takes the place of path in one
// move; a failure before that leaves the old file as it was. The same folder keeps the move on one
// volume, and the process id keeps two programs saving the same file apart.
Result<void> write_file_atomically(const fs::path& path, std::string_view contents) {
    fs::path tmp = path;
    tmp += L".tmp-" + std::to_wstring(GetCurrentProcessId());
    HANDLE h =
        CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return make_error("cannot create " + tmp.string() + ": " + last_error_text());
    }
    DWORD written = 0;
    bool ok = WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
              written == contents.size();
    // Flushed before the move, or a power cut could leave the new name on data that never reached
    // the disk.
    ok = ok && FlushFileBuffers(h);
    // Saved before CloseHandle and DeleteFileW can replace it. The handle must be closed before
    // either the delete or the move, as the file was opened without sharing.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(tmp.c_str());
        return make_error("cannot write " + tmp.string() + ": " + last_error_text(err));
    }
    if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        err = GetLastError();
        DeleteFileW(tmp.c_str());
        return make_error("cannot replace " + path.string() + ": " + last_error_text(err));
    }
    return {};
}

// Reads the whole file or fails; a file of exactly max_bytes is accepted.
Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return make_error("cannot open " + path.string() + ": " + last_error_text());
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return make_error("cannot open " + path.string() + ": not a regular file");
    }
    // Closes the handle itself, so its callers return straight away.
    auto too_large = [&] {
        CloseHandle(h);
        return make_error("cannot read " + path.string() + ": larger than " + std::to_string(max_bytes) +
                          " bytes");
    };
    LARGE_INTEGER size{};
    // Refuses a large file before reading any of it. The test in the loop is still needed for a
    // file that grows meanwhile or whose size cannot be read.
    if (GetFileSizeEx(h, &size) && static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
        return too_large();
    }
    std::string out;
    char buf[16384];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            DWORD err = GetLastError();
            CloseHandle(h);
            return make_error("cannot read " + path.string() + ": " + last_error_text(err));
        }
        if (n == 0) {
            break;
        }
        // out never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 20000, a
        // first chunk of 16384 leaves 3616, and a next chunk of 3617 is refused.
        if (n > max_bytes - out.size()) {
            return too_large();
        }
        out.append(buf, n);
    }
    CloseHandle(h);
    return out;
}

std::uint64_t monotonic_ns() {
    static const LONGLONG freq = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    const auto q = static_cast<unsigned long long>(c.QuadPart);
    const auto f = static_cast<unsigned long long>(freq);
    // Whole seconds and the rest are converted apart, because q times 1000000000 would overflow 64
    // bits after about half an hour at 10 MHz. At that rate 25000003 ticks give 2 s plus 500000300
    // ns, so 2500000300.
    return (q / f) * 1000000000ull + (q % f) * 1000000000ull / f;
}

std::uint64_t unix_time_ms() {
    FILETIME ft{};
    GetSystemTimePreciseAsFileTime(&ft);
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    constexpr unsigned long long epoch_offset = 116444736000000000ull; // 1601 -> 1970 in 100 ns
    // A clock set before 1970 gives 0 rather than a wrapped difference.
    if (t.QuadPart < epoch_offset) {
        return 0;
    }
    // 10000 units of 100 ns make one millisecond; the remainder is dropped.
    return (t.QuadPart - epoch_offset) / 10000ull;
}

void random_bytes(std::span<std::byte> out) {
    BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

// argv is in the process's narrow code page, which may lack characters of the arguments, so the
// wide command line is split again. If that fails or gives another count than argc, argv is used
// as it is.
std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) {
            LocalFree(wide);
        }
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(narrow(wide[i]));
    }
    // The array and its strings are one block, so a single LocalFree releases them all.
    LocalFree(wide);
    return args;
}

void write_stderr(std::string_view text) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return; // no console: a diagnostic that cannot be written is dropped
    }
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

namespace {
// Set by the console handler on its own thread and by request_interrupt, and read by
// interrupt_requested, hence atomic. It stays set until clear_interrupt.
std::atomic<bool> g_interrupted{false};

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_control(DWORD type) {
    switch (type) {
    // TRUE marks the event as handled; otherwise the default handler would end the process at
    // once.
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: g_interrupted.store(true); return TRUE;
    case CTRL_CLOSE_EVENT:
        // The console window was closed: the system ends the process as soon
        // as this returns (and at the latest a few seconds later), which
        // would skip the shutdown order. Held here, the main thread stops the
        // program in its order meanwhile, and the process's end ends this thread.
        g_interrupted.store(true);
        Sleep(INFINITE);
        return TRUE;
    default:
        // Log-off and shutdown reach services only, not a program with windows.
        return FALSE;
    }
}
} // namespace

void ignore_broken_pipe() {
    // Windows has no broken-pipe signal: a failed write only returns an error.
}

void install_interrupt_handler() {
    static std::atomic<bool> installed{false};
    // exchange lets only the first caller through, even when two threads race, so the handler is
    // registered once and runs once per event.
    if (installed.exchange(true)) {
        return;
    }
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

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
