// POSIX side of the test subprocess helper: fork and exec with two pipes,
// one reader thread per pipe.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/subprocess.h"

namespace larkspur::test {

// Runs a child by fork and execve with its output and error on two pipes, each drained by a thread
// of its own, so that a full pipe does not stall the child while the test waits. The readers
// append to out and err under the mutex, and stdout_text() and stderr_text() copy them under it.
// pid and exit_code are outside the mutex. Only reap() sets exit_code; once set, it stops kill()
// and interrupt() from signalling a pid the system may have reused.
struct ChildProcess::Impl {
    pid_t pid = -1;
    std::optional<int> exit_code;
    std::thread out_reader, err_reader;
    mutable std::mutex mutex;
    std::string out, err;

    // Owns fd and closes it at the end. The loop ends when every copy of the pipe's write end is
    // closed, so spawn() must close the parent's copies or the join would hang.
    void read_all(int fd, std::string Impl::*sink) {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            // Locked for the append alone: a read that blocks must not hold up stdout_text().
            std::lock_guard lock(mutex);
            (this->*sink).append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    // Reaps the child without blocking; true once it has ended.
    bool reap(bool block) {
        // A child can be waited for once; later calls answer from the stored code.
        if (exit_code) {
            return true;
        }
        int status = 0;
        pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        // With WNOHANG, 0 means still running; -1 is an error and also counts as not ended.
        if (r != pid) {
            return false;
        }
        // As in a shell: exit(3) gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    // The joinable checks allow a second call: the destructor joins again after wait_for() did.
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
    // The blocking reap leaves no zombie. The readers are joined last, before Impl goes, because
    // they write into it.
    if (!impl_->reap(false)) {
        kill();
        impl_->reap(true);
    }
    impl_->join_readers();
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args, const EnvChanges& env,
                                                  std::string& error, const SpawnOptions& options) {
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (::pipe(err_pipe) != 0) {
        error = std::strerror(errno);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return nullptr;
    }
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::string path = program.string();
    std::vector<std::string> argv_text;
    argv_text.push_back(path);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into argv_text's strings, so argv_text must not change from here until
    // execve.
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    // Inherited entries named in env are dropped, whether to be replaced or removed; the loop
    // below adds back those with a value. {"TMP", nullopt} thus leaves the child without TMP.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : env) {
            replaced = replaced || n == name;
        }
        if (!replaced) {
            env_text.push_back(entry);
        }
    }
    for (const auto& [n, v] : env) {
        if (v) {
            env_text.push_back(n + "=" + *v);
        }
    }
    std::vector<char*> envp;
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    // The broken pipe's reader is closed before the child exists, so that no
    // write of the child's ever reaches a reader.
    int broken_pipe[2] = {-1, -1};
    if (options.broken_pipe_stderr && ::pipe(broken_pipe) == 0) {
        ::close(broken_pipe[0]);
        broken_pipe[0] = -1;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::strerror(errno);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            ::close(fd);
        }
        return nullptr;
    }
    // When execve fails, the parent still gets a ChildProcess, and its exit code is 127.
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        if (options.close_stderr) {
            ::close(STDERR_FILENO);
        } else if (broken_pipe[1] >= 0) {
            ::dup2(broken_pipe[1], STDERR_FILENO);
            ::close(broken_pipe[1]);
        } else {
            ::dup2(err_pipe[1], STDERR_FILENO);
        }
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            ::close(fd);
        }
        // The test runner may ignore SIGINT; the child starts with the defaults.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (broken_pipe[1] >= 0) {
        ::close(broken_pipe[1]);
    }
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    // The readers keep this plain pointer: moving the unique_ptr leaves the Impl at its address.
    Impl* raw = impl.get();
    impl->out_reader = std::thread([raw, fd = out_pipe[0]] { raw->read_all(fd, &Impl::out); });
    impl->err_reader = std::thread([raw, fd = err_pipe[0]] { raw->read_all(fd, &Impl::err); });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

bool ChildProcess::interrupt() {
    if (impl_->exit_code) {
        return false;
    }
    return ::kill(impl_->pid, SIGINT) == 0;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 5 ms; the child is checked before the clock, so a zero limit still notices one
    // that has ended.
    while (!impl_->reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joined before returning, so the collected text is complete. On a timeout the child and its
    // readers run on.
    impl_->join_readers();
    return impl_->exit_code;
}

void ChildProcess::kill() {
    // Only sends the signal; the exit code appears after a later wait_for().
    if (!impl_->exit_code) {
        ::kill(impl_->pid, SIGKILL);
    }
}

unsigned long ChildProcess::id() const {
    return static_cast<unsigned long>(impl_->pid);
}

std::string ChildProcess::thread_stacks() const {
    return {}; // a debugger may not attach to a sibling process here (ptrace scope)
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
