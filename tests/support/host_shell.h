// Runs a command of the host system's shell (xdotool, xprop) and waits for it.
// From the Windows build Wine starts the Unix shell itself, so a test under
// Wine drives the same X server its windows are on. Header-only.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#include <process.h>

#include <chrono>
#include <thread>
#else
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace larkspur::test {

// A file's name as the host shell knows it: under Wine its Unix name (Wine's
// kernel32 has the mapping); nullopt where there is no such shell.
inline std::optional<std::string> host_path(const std::filesystem::path& file) {
#if defined(_WIN32)
    using ToUnix = char*(WINAPI*)(LPCWSTR);
    const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (to_unix == nullptr) return std::nullopt;
    char* name = to_unix(std::filesystem::absolute(file).c_str());
    if (name == nullptr) return std::nullopt;
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
#else
    return file.string();
#endif
}

namespace detail {

// A temporary file of this process's own, named for what it holds.
inline std::filesystem::path host_temp_file(const char* what) {
    static std::atomic<int> count{0};
#if defined(_WIN32)
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    return std::filesystem::temp_directory_path() /
           ("larkspur-host-" + std::to_string(process) + "-" + std::to_string(++count) + "." + what);
}

// The file's whole text, the file removed; nullopt when it was not there.
inline std::optional<std::string> take_file(const std::filesystem::path& file) {
    std::optional<std::string> text;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) text.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return text;
}

} // namespace detail

// The command's exit status (-1 when it could not be started or did not end
// within a minute).
inline int run_host(const std::string& command) {
#if defined(_WIN32)
    // Wine neither waits for a Unix program it starts nor hands back its
    // status: the shell writes the status to a file once the command is done,
    // and that file is waited for.
    const std::filesystem::path done = detail::host_temp_file("status");
    const auto done_name = host_path(done);
    if (!done_name) return -1;
    const std::string script = "(" + command + "); echo $? > '" + *done_name + ".part' && mv '" + *done_name +
                               ".part' '" + *done_name + "'";
    const std::string quoted = "\"" + script + "\"";
    if (_spawnl(_P_NOWAIT, "/bin/sh", "sh", "-c", quoted.c_str(), nullptr) == -1) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(done)) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    try {
        return std::stoi(detail::take_file(done).value_or(""));
    } catch (...) {
        return -1;
    }
#else
    const int status = std::system(command.c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
#endif
}

// What the command wrote (its standard output and error) and its exit status;
// an empty text when nothing could be read.
struct HostOutput {
    int status = -1;
    std::string text;
};

inline HostOutput run_host_output(const std::string& command) {
    const std::filesystem::path out = detail::host_temp_file("out");
    const auto out_name = host_path(out);
    if (!out_name) return {};
    HostOutput result;
    result.status = run_host("(" + command + ") > '" + *out_name + "' 2>&1");
    result.text = detail::take_file(out).value_or("");
    return result;
}

} // namespace larkspur::test
