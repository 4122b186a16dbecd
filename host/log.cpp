/*
 * Turns log records into timestamped text lines and writes them to a file or to standard error. A
 * record passes the observer, then the level filter, and is rendered on the calling thread; it
 * then joins one shared queue while the writer thread runs and is written directly otherwise. One
 * mutex guards the queue, the flags and the observer. The guard object starts the writer thread,
 * and its destructor stops it, writes what is left and closes the file.
 */
#include "host/log.h"

#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace larkspur::host {
namespace {

const char* level_text(LogLevel level) {
    switch (level) {
    case LogLevel::trace: return "TRACE";
    case LogLevel::debug: return "DEBUG";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARN";
    case LogLevel::error: return "ERROR";
    }
    return "INFO";
}

// The date is dropped and the rest of the UTC day split into fields: 3,723,004 ms after midnight
// prints as 01:02:03.004.
std::string render(LogLevel level, std::string_view message) {
    const std::uint64_t ms = platform::unix_time_ms();
    const std::uint64_t day_ms = ms % 86'400'000;
    return fmt::format("[{:02}:{:02}:{:02}.{:03} UTC] {:<5} {}\n", day_ms / 3'600'000, day_ms / 60'000 % 60,
                       day_ms / 1000 % 60, day_ms % 1000, level_text(level), message);
}

// Records at info and above are written; nothing here turns on the lower levels.
bool enabled(LogLevel level) {
    return level >= LogLevel::info;
}

struct Writer {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    bool running = false;
    bool stopping = false;
    std::thread thread;
    std::optional<platform::AppendFile> file;

    LogObserver observer = nullptr;
    void* observer_user = nullptr;

    // The writer's own thread, or a caller when no thread runs.
    void write(const std::string& line) {
        // A failed file write sends just this line to standard error; the file stays set, so the
        // next line tries it again.
        if (file && file->is_open()) {
            if (file->write(line)) {
                return;
            }
        }
        platform::write_stderr(line);
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            while (!queue.empty()) {
                std::string line = std::move(queue.front());
                queue.pop_front();
                // The write runs without the lock, so a slow file or console does not hold up
                // threads that log.
                lock.unlock();
                write(line);
                lock.lock();
            }
            // Tested only after the queue is empty, so records queued before the stop are still
            // written.
            if (stopping) {
                return;
            }
        }
    }
};

Writer& writer() {
    static Writer w;
    return w;
}

} // namespace

void log_record(LogLevel level, std::string_view message) {
    Writer& w = writer();
    LogObserver observer;
    void* user;
    {
        // Copied under the lock but called outside it, so an observer may call set_log_observer
        // without deadlock.
        std::lock_guard lock(w.mutex);
        observer = w.observer;
        user = w.observer_user;
    }
    if (observer) {
        observer(user, level, message);
    }
    if (!enabled(level)) {
        return;
    }
    std::string line = render(level, message);
    std::unique_lock lock(w.mutex);
    if (w.running) {
        w.queue.push_back(std::move(line));
        lock.unlock();
        w.wake.notify_one();
        return;
    }
    // No writer thread: written at once, under the lock so that the file is
    // not closed meanwhile.
    w.write(line);
}

void set_log_observer(LogObserver observer, void* user) {
    Writer& w = writer();
    std::lock_guard lock(w.mutex);
    w.observer = observer;
    w.observer_user = user;
}

void flush_log() {
    Writer& w = writer();
    std::lock_guard lock(w.mutex);
    while (!w.queue.empty()) {
        w.write(w.queue.front());
        w.queue.pop_front();
    }
}

LoggingGuard::LoggingGuard() {
    Writer& w = writer();
    std::lock_guard lock(w.mutex);
    // A second guard does not become the owner while the writer runs, so its destructor leaves the
    // writer alone.
    if (w.running) {
        return;
    }
    if (auto path = platform::get_env(kLogFileVariable); path && !path->empty()) {
        auto file =
            platform::AppendFile::open(std::filesystem::path(std::u8string(path->begin(), path->end())));
        if (file.ok()) {
            w.file = std::move(file.value());
        } else {
            platform::write_stderr("[LarkspurNeo] cannot open the log file " + *path + ": " + file.error() +
                                   "; logging to standard error\n");
        }
    }
    w.running = true;
    w.stopping = false;
    w.thread = std::thread([&w] { w.loop(); });
    owner_ = true;
}

LoggingGuard::~LoggingGuard() {
    if (!owner_) {
        return;
    }
    Writer& w = writer();
    {
        std::lock_guard lock(w.mutex);
        w.stopping = true;
    }
    w.wake.notify_one();
    // Joined without holding the mutex, because the loop needs it to finish. running is still true
    // here, so records logged meanwhile are queued.
    w.thread.join();
    // A record queued after the writer's last look is written here.
    std::lock_guard lock(w.mutex);
    w.running = false;
    for (const std::string& line : w.queue) {
        w.write(line);
    }
    w.queue.clear();
    w.file.reset();
}

} // namespace larkspur::host
