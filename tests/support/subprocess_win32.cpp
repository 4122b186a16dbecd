// Win32 side of the test subprocess helper: CreateProcessW with two pipes,
// one reader thread per pipe; the child gets its own process group so a
// console break event reaches it alone.
#include <windows.h>
// tlhelp32.h takes its types from windows.h
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/support/subprocess.h"

namespace larkspur::test {
namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// Quotes one argument by the rules the C runtime uses to split a command line.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string last_error_text() {
    return "Windows error " + std::to_string(GetLastError());
}

} // namespace

struct ChildProcess::Impl {
    PROCESS_INFORMATION info{};
    std::optional<int> exit_code;
    std::thread out_reader, err_reader;
    mutable std::mutex mutex;
    std::string out, err;

    // Reads until the child has ended and its pipe is empty. Not until the
    // pipe closes: a process the child started (under Wine, a helper of Wine's
    // own) can hold the write end open long after the child is gone, and a
    // blocking read would then wait for ever.
    void read_all(HANDLE pipe, std::string Impl::*sink) {
        char buf[4096];
        for (;;) {
            // Checked before the peek: everything the child wrote is in the pipe once it has ended.
            const bool ended = WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
            DWORD available = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break; // every writer is gone
            if (available == 0) {
                if (ended) break;
                Sleep(5);
                continue;
            }
            DWORD n = 0;
            if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) break;
            std::lock_guard lock(mutex);
            (this->*sink).append(buf, n);
        }
        CloseHandle(pipe);
    }

    bool reap(DWORD wait_ms) {
        if (exit_code) {
            return true;
        }
        if (WaitForSingleObject(info.hProcess, wait_ms) != WAIT_OBJECT_0) {
            return false;
        }
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        exit_code = static_cast<int>(code);
        return true;
    }

    void join_readers() {
        if (out_reader.joinable()) {
            out_reader.join();
        }
        if (err_reader.joinable()) {
            err_reader.join();
        }
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
    if (!impl_->reap(0)) {
        kill();
        impl_->reap(INFINITE);
    }
    impl_->join_readers();
    CloseHandle(impl_->info.hThread);
    CloseHandle(impl_->info.hProcess);
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args, const EnvChanges& env,
                                                  std::string& error, const SpawnOptions& options) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    if (!CreatePipe(&out_read, &out_write, &sa, 0)) {
        error = last_error_text();
        return nullptr;
    }
    if (!CreatePipe(&err_read, &err_write, &sa, 0)) {
        error = last_error_text();
        CloseHandle(out_read);
        CloseHandle(out_write);
        return nullptr;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    std::wstring line;
    append_quoted(line, program.wstring());
    for (const auto& a : args) {
        append_quoted(line, widen(a));
    }

    // The child inherits this process's environment with the changes applied
    // for the moment of creation.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    for (const auto& [name, value] : env) {
        std::wstring wname = widen(name);
        DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
        std::optional<std::wstring> old;
        if (n > 0) {
            std::wstring v(n, L'\0');
            v.resize(GetEnvironmentVariableW(wname.c_str(), v.data(), n));
            old = v;
        }
        saved.emplace_back(wname, old);
        SetEnvironmentVariableW(wname.c_str(), value ? widen(*value).c_str() : nullptr);
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out_write;
    si.hStdError = options.close_stderr ? nullptr : err_write;
    auto impl = std::make_unique<Impl>();
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                             nullptr, &si, &impl->info);
    if (!ok) {
        error = last_error_text();
    }
    for (const auto& [wname, old] : saved) {
        SetEnvironmentVariableW(wname.c_str(), old ? old->c_str() : nullptr);
    }
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!ok) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        return nullptr;
    }
    Impl* raw = impl.get();
    impl->out_reader = std::thread([raw, out_read] { raw->read_all(out_read, &Impl::out); });
    impl->err_reader = std::thread([raw, err_read] { raw->read_all(err_read, &Impl::err); });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

bool ChildProcess::interrupt() {
    if (impl_->exit_code) {
        return false;
    }
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, impl_->info.dwProcessId) != 0;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (!impl_->reap(static_cast<DWORD>(limit.count()))) {
        return std::nullopt;
    }
    impl_->join_readers();
    return impl_->exit_code;
}

void ChildProcess::kill() {
    if (!impl_->exit_code) {
        TerminateProcess(impl_->info.hProcess, 137);
    }
}

unsigned long ChildProcess::id() const {
    return impl_->info.dwProcessId;
}

std::string ChildProcess::thread_stacks() const {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (impl_->exit_code || !ntdll || !GetProcAddress(ntdll, "wine_get_version")) {
        return {};
    }
    const DWORD pid = impl_->info.dwProcessId;
    // One "bt" per thread of the child, from a command file: "bt all" would
    // attach to every process of the prefix in turn, this one included, and
    // can then wait for ever.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string commands;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == pid) {
            char line[40];
            std::snprintf(line, sizeof line, "bt 0x%lx\n", entry.th32ThreadID);
            commands += line;
        }
    }
    CloseHandle(snapshot);
    wchar_t folder[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    if (commands.empty() || n == 0 || n >= MAX_PATH) {
        return {};
    }
    const std::filesystem::path file =
        std::filesystem::path(folder) / ("larkspur-stacks-" + std::to_string(pid) + ".txt");
    { std::ofstream(file, std::ios::binary) << commands << "detach\nquit\n"; }
    char target[32];
    std::snprintf(target, sizeof target, "0x%lx", pid);
    std::string error;
    std::string text;
    if (auto debugger = spawn("winedbg.exe", {"--file", file.string(), target}, {}, error)) {
        if (debugger->wait_for(std::chrono::seconds(30))) {
            text = debugger->stdout_text();
        } else {
            text = "(winedbg did not answer within 30 s)\n";
            debugger->kill();
        }
    } else {
        text = "(winedbg could not be started: " + error + ")\n";
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text;
}

std::string ChildProcess::stdout_text() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->out;
}

std::string ChildProcess::stderr_text() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->err;
}

} // namespace larkspur::test
