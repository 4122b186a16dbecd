// Starts a program the way a user would and watches it: its standard output
// and error are collected, it can be interrupted (Ctrl-C), waited for with a
// time limit, and killed. For whole-program tests only.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace larkspur::test {

// Environment changes for the child: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct SpawnOptions {
    // The child starts without a standard error stream (a program without a
    // console): its writes there fail. stderr_text() then stays empty.
    bool close_stderr = false;
    // POSIX: standard error is a pipe whose reader has already gone (as with
    // `2>&1 | head` after its lines): every write there raises SIGPIPE or
    // fails with EPIPE. The child starts with SIGPIPE's default action.
    bool broken_pipe_stderr = false;
};

class ChildProcess {
public:
    // nullptr with `error` filled when the program could not be started.
    static std::unique_ptr<ChildProcess> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& args, const EnvChanges& env,
                                               std::string& error, const SpawnOptions& options = {});
    ~ChildProcess(); // kills the child if it still runs

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends Ctrl-C (SIGINT on POSIX; a console break event on Windows).
    // False when the platform could not deliver it.
    bool interrupt();
    // The exit code once the child ended within the limit, else nullopt.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    void kill();
    // The system's id of the child (to find its windows among others').
    unsigned long id() const;
    // Where each of the child's threads stands, for a test to print when the
    // child did not end in time: under Wine from winedbg attached for a
    // moment (the child runs on); empty where no debugger can be asked.
    std::string thread_stacks() const;

    // What the child wrote so far (complete once it has ended).
    std::string stdout_text() const;
    std::string stderr_text() const;

    struct Impl;

private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct RunResult {
    std::optional<int> exit_code; // nullopt: killed at the time limit
    std::string out;
    std::string err;
};

// Runs the program to its end (or kills it at the limit).
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const EnvChanges& env = {},
                      std::chrono::milliseconds limit = std::chrono::milliseconds(60'000));

// The built program's path in the build's bin folder ("name" or "name.exe").
std::filesystem::path built_program(const std::string& name);

} // namespace larkspur::test
