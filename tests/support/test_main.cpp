// The main() of every test program. Beside running the tests it watches the
// program's end: once the last test is done, a program that is still there
// kLateAfterTests later (a thread that never joins, a static destructor that
// waits) prints where each of its threads stands and ends with a failure, so
// that a hang seen once in a loaded run is not only a time-out with nothing
// to read. A test still running kLateInTest after it began (ctest ends it at
// 300 s with nothing said) prints the same and ends so too. Linux: gdb
// attached for a moment; Windows: no watch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

#if !defined(_WIN32)

// Under the sanitizers the leak check at exit takes a few seconds of a loaded
// machine; a program that ends at all ends well inside this.
constexpr std::chrono::seconds kLateAfterTests{30};
// Well past the slowest test of a loaded sanitizer run, and before ctest's end.
constexpr std::chrono::seconds kLateInTest{240};

// Only what is safe while static destructors run on another thread: system
// calls and the stack, no allocation, no locks of the C++ library.
void say(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= std::size_t(n);
    }
}

// Without a debugger: each thread's name and the kernel's word for where it waits.
void say_threads_from_proc() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        char line[512];
        char name[64] = "?", wchan[64] = "?";
        for (auto [file, out] : {std::pair{"comm", name}, std::pair{"wchan", wchan}}) {
            char path[320];
            std::snprintf(path, sizeof path, "/proc/self/task/%s/%s", entry->d_name, file);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            const ssize_t n = ::read(fd, out, 63);
            ::close(fd);
            out[n > 0 ? n : 0] = '\0';
            if (char* end = std::strchr(out, '\n')) *end = '\0';
        }
        std::snprintf(line, sizeof line, "  thread %s \"%s\" waits in %s\n", entry->d_name, name, wchan);
        say(line);
    }
    ::closedir(tasks);
}

// gdb attached to this process for one backtrace of every thread, written to
// standard error; the threads go on once it detaches.
bool say_stacks_from_gdb() {
    const char* gdb = "/usr/bin/gdb";
    if (::access(gdb, X_OK) != 0) return false;
    // Where the kernel lets only ancestors trace, this process lets its debugger.
    (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    char pid[24];
    std::snprintf(pid, sizeof pid, "%d", int(::getpid()));
    char arg0[] = "gdb", batch[] = "-batch", nx[] = "-nx", attach[] = "-p", ex[] = "-ex",
         pages[] = "set pagination off", all[] = "thread apply all bt";
    char* argv[] = {arg0, batch, nx, ex, pages, attach, pid, ex, all, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, gdb, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

[[noreturn]] void say_where_and_end(const char* what) {
    say(what);
    if (!say_stacks_from_gdb()) say_threads_from_proc();
    say("test program: ended for not ending\n");
    ::_exit(125);
}

void watch_the_end() {
    std::thread([] {
        std::this_thread::sleep_for(kLateAfterTests);
        char line[160];
        std::snprintf(line, sizeof line,
                      "test program: still running %lld s after its last test; where its threads stand:\n",
                      static_cast<long long>(kLateAfterTests.count()));
        say_where_and_end(line);
    }).detach();
}

// A write to a pipe or socket whose reader is gone ends a program without a
// word; a test program says where each thread stood first (the writer's
// stack names the connection).
void say_where_a_pipe_broke(int) {
    say_where_and_end(
        "test program: SIGPIPE, a write to a pipe or socket that nobody reads; where its threads "
        "stand:\n");
}

void watch_for_a_broken_pipe() {
    struct sigaction action {};
    action.sa_handler = say_where_a_pipe_broke;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(SIGPIPE, &action, nullptr);
}

// Which test runs, counted up at each start; the watch looks once a second.
std::atomic<unsigned> test_number{0};

void watch_each_test() {
    std::thread([] {
        unsigned seen = 0;
        auto since = std::chrono::steady_clock::now();
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const unsigned now = test_number.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (now % 2 == 1 && std::chrono::steady_clock::now() - since > kLateInTest) {
                char line[160];
                std::snprintf(
                    line, sizeof line,
                    "test program: a test still running %lld s after it began; where its threads stand:\n",
                    static_cast<long long>(kLateInTest.count()));
                say_where_and_end(line);
            }
        }
    }).detach();
}

#else

void watch_the_end() {}
void watch_each_test() {}
void watch_for_a_broken_pipe() {}
std::atomic<unsigned> test_number{0};

#endif

// The watch starts with the tear-down of the global environments: a thread
// they end (the editor's UI thread) that does not end is caught there too.
// A test's number is odd while it runs.
class EndWatch final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ++test_number; }
    void OnTestEnd(const ::testing::TestInfo&) override { ++test_number; }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override { watch_the_end(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Line by line, so that what a test said before it hung is in ctest's log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndWatch);
    watch_each_test();
    watch_for_a_broken_pipe();
    return RUN_ALL_TESTS();
}
