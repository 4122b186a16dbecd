// Runs a command of the host system's shell (xdotool, xprop) and waits for it.
// From the Windows build Wine starts the Unix shell itself, so a test under
// Wine drives the same X server its windows are on. Header-only.
#pragma once

#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <cstdlib>
#include <sys/wait.h>
#endif

namespace larkspur::test {

// The command's exit status (-1 when it could not be started).
inline int run_host(const std::string& command) {
#if defined(_WIN32)
    const std::string quoted = "\"" + command + "\"";
    return int(_spawnl(_P_WAIT, "/bin/sh", "sh", "-c", quoted.c_str(), nullptr));
#else
    const int status = std::system(command.c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
#endif
}

} // namespace larkspur::test
