// The whole program against the signals a terminal or a script sends it: a
// hang-up, and an interrupt that comes while the program is still starting,
// also when a script started it in the background (where the shell starts
// it with SIGINT ignored). Each must end the run in its shutdown order.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/misuse_run.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace larkspur;
using namespace std::chrono_literals;

namespace {

// What the program prints only after it has stopped its audio thread: the
// sign that a run ended in its shutdown order rather than by the signal.
constexpr const char* kAfterTheStop = "Failed to open editor: ";

// A hang-up (the terminal closed, or a supervisor asked the program to end)
// used to end it at once, exit 129, past its shutdown order.
TEST(ProgramSignals, AHangUpEndsTheRunAsAnInterruptDoes) {
    test::MisuseRun run;
    std::string error;
    auto child = test::ChildProcess::spawn(test::standalone_program(), {"-b", "dummy"}, run.env(), error);
    ASSERT_NE(child, nullptr) << error;
    ASSERT_TRUE(test::eventually(60s, [&] {
        return run.session_log_text().find("epoch_ms,") != std::string::npos;
    })) << child->stderr_text();
    ASSERT_EQ(::kill(static_cast<pid_t>(child->id()), SIGHUP), 0);
    const auto code = child->wait_for(20s);
    ASSERT_TRUE(code.has_value()) << "still running after the hang-up\n" << child->stderr_text();
    EXPECT_EQ(*code, 0) << "128 + 1 is SIGHUP\n" << child->stderr_text();
    EXPECT_NE(child->stderr_text().find(kAfterTheStop), std::string::npos) << child->stderr_text();
}

// The program started with its standard error a pipe that is full until the
// test reads it: the program's first message there (the native libraries'
// failure, from a copy of the program without them) holds it still in the
// middle of its start, before the host runs.
class HeldStart {
public:
    // `ignored`: the signals the program starts with ignored (the others with
    // their default action).
    HeldStart(const fs::path& program, const test::EnvChanges& env, const std::vector<int>& ignored) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_end_ = fds[0];
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, '.');
        for (ssize_t n; (n = ::write(fds[1], block.data(), block.size())) > 0;) filler_ += std::size_t(n);
        ::fcntl(fds[1], F_SETFL, 0);

        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool changed = false;
            for (const auto& [n, v] : env) changed = changed || n == name;
            if (!changed) env_text.push_back(entry);
        }
        for (const auto& [n, v] : env)
            if (v) env_text.push_back(n + "=" + *v);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program.string();
        std::string backend = "-b", dummy = "dummy";
        char* argv[] = {path.data(), backend.data(), dummy.data(), nullptr};

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            struct sigaction sa {};
            for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
                sa.sa_handler = SIG_DFL;
                for (const int i : ignored)
                    if (i == sig) sa.sa_handler = SIG_IGN;
                ::sigaction(sig, &sa, nullptr);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
    }
    ~HeldStart() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (read_end_ >= 0) ::close(read_end_);
    }
    HeldStart(const HeldStart&) = delete;
    HeldStart& operator=(const HeldStart&) = delete;

    bool started() const { return pid_ > 0 && read_end_ >= 0; }
    pid_t pid() const { return pid_; }

    // What the program does with `sig` now, from its status in /proc.
    bool catches(int sig) const { return in_mask("SigCgt:", sig); }
    bool ignores(int sig) const { return in_mask("SigIgn:", sig); }
    // Its main thread waits to write to the full pipe.
    bool held_in_write() const {
        return read_text("/proc/" + std::to_string(pid_) + "/wchan").find("pipe_write") != std::string::npos;
    }

    // Reads the pipe until the program ends or `limit` passes; its exit status then.
    std::optional<int> drain_until_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{read_end_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
                if (n > 0) text_.append(buffer, std::size_t(n));
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                return status;
            }
        }
        return std::nullopt;
    }
    // What the program wrote, after the filler.
    std::string text() const { return text_.size() > filler_ ? text_.substr(filler_) : std::string(); }

private:
    bool in_mask(const char* field, int sig) const {
        const std::string status = read_text("/proc/" + std::to_string(pid_) + "/status");
        const std::size_t at = status.find(field);
        if (at == std::string::npos) return false;
        const unsigned long long mask = std::stoull(status.substr(at + std::strlen(field)), nullptr, 16);
        return (mask & (1ull << (sig - 1))) != 0;
    }
    static std::string read_text(const std::string& path) {
        auto text = platform::read_file(path);
        return text.ok() ? text.value() : std::string();
    }
    pid_t pid_ = -1;
    int read_end_ = -1;
    std::optional<int> status_;
    std::size_t filler_ = 0;
    std::string text_;
};

// An interrupt that came while the program was still starting used to end it
// at once (the default action) or, when a script had started it in the
// background, be lost: the run went on for good. It is taken, and the run
// ends in order as soon as the host runs.
TEST(ProgramSignals, AnInterruptDuringTheStartEndsTheRunInOrder) {
    test::MisuseRun run;
    const fs::path alone = run.dir() / "alone";
    fs::create_directories(alone);
    const fs::path copy = alone / test::standalone_program().filename();
    fs::copy_file(test::standalone_program(), copy);
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "started in the background by a script" : "started from a terminal");
        // As a shell without job control starts a command with `&`.
        HeldStart held(copy, run.env(), background ? std::vector<int>{SIGINT, SIGQUIT} : std::vector<int>{});
        ASSERT_TRUE(held.started());
        ASSERT_TRUE(test::eventually(60s, [&] { return held.catches(SIGINT) || held.held_in_write(); }));
        ASSERT_EQ(::kill(held.pid(), SIGINT), 0);
        const auto status = held.drain_until_exit(30s);
        ASSERT_TRUE(status.has_value()) << "the interrupt was lost: still running\n" << held.text();
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << held.text();
        if (WIFEXITED(*status)) {
            EXPECT_EQ(WEXITSTATUS(*status), 0) << held.text();
        }
        EXPECT_NE(held.text().find(kAfterTheStop), std::string::npos) << held.text();
    }
}

// Under nohup the program was asked to outlive its terminal: the hang-up
// stays ignored, and an interrupt still ends the run in order.
TEST(ProgramSignals, UnderNohupAHangUpStaysIgnored) {
    test::MisuseRun run;
    HeldStart held(test::standalone_program(), run.env(), {SIGHUP});
    ASSERT_TRUE(held.started());
    ASSERT_TRUE(test::eventually(60s, [&] { return held.catches(SIGINT); }));
    EXPECT_TRUE(held.ignores(SIGHUP));
    EXPECT_FALSE(held.catches(SIGHUP));
    ASSERT_EQ(::kill(held.pid(), SIGINT), 0);
    const auto status = held.drain_until_exit(30s);
    ASSERT_TRUE(status.has_value()) << held.text();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << held.text();
}

} // namespace

#endif
