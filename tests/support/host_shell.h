// Runs a command of the host system's shell (xdotool, xprop) and waits for it.
// From the Windows build Wine starts the Unix shell itself, so a test under
// Wine drives the same X server its windows are on. Header-only.
#pragma once

#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <process.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#else
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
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

// The command's exit status (-1 when it could not be started or did not end
// within a minute).
inline int run_host(const std::string& command) {
#if defined(_WIN32)
    // Wine neither waits for a Unix program it starts nor hands back its
    // status: the shell writes the status to a file once the command is done,
    // and that file is waited for.
    static int count = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path done =
        std::filesystem::path(temp) / ("larkspur-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(++count) + ".status");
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
    std::ifstream in(done);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::error_code ec;
    std::filesystem::remove(done, ec);
    try {
        return std::stoi(text);
    } catch (...) {
        return -1;
    }
#else
    const int status = std::system(command.c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
#endif
}

} // namespace larkspur::test
