/*
 * Finds the per-user log file, appends event lines to it and runs the thread that turns the
 * collected metrics into rows. SessionLog::start writes the header lines and then hands its open
 * file to that thread, while session_log_event opens the file anew for each message and so needs
 * no SessionLog. install_panic_hook sends fatal errors down that same event path. Thread and owner
 * share the stop signal and the metrics, and stop() joins the thread after its last row.
 */
#include "plugin/session_log.h"

#include <chrono>
#include <exception>
#include <fmt/format.h>
#include <mutex>

#include "platform/fatal.h"
#include "platform/platform.h"

namespace larkspur {
namespace fs = std::filesystem;

std::optional<fs::path> session_log_path() {
    // Without a data folder, the user's own folder in the temporary folder (a
    // shared one would belong to whoever made it first; the others got none).
    std::optional<fs::path> base = platform::local_data_dir();
    if (!base) {
        base = platform::user_private_temp_dir();
    }
    if (!base) {
        return std::nullopt;
    }
    fs::path dir = *base / "Kelvar" / "LarkspurNeo";
    if (!platform::create_private_dirs(dir, *base).ok()) {
        return std::nullopt;
    }
    return dir / "larkspur-neo.log";
}

// The argument order must match the columns of kMetricsHeader. For example, 500 blocks with
// 25,000,000 busy ns average 50 us; zero blocks divide by 1.
std::string format_metrics_row(std::uint64_t epoch_ms, const MetricsSnapshot& s) {
    const double blocks = s.blocks == 0 ? 1.0 : static_cast<double>(s.blocks);
    const double avg_us = static_cast<double>(s.busy_ns) / blocks / 1000.0;
    const double max_us = static_cast<double>(s.max_ns) / 1000.0;
    return fmt::format("{},{},{},{:.0f},{:.3f},{:.3f},{:.4f},{:.4f},{:.2f},{:.1f},{:.3f},{:.0f}\n", epoch_ms,
                       s.blocks, s.frames, s.sample_rate, avg_us, max_us, s.peak, s.rms, s.gr_db, s.delay_ms,
                       s.mix, s.tone_hz);
}

void session_log_event(std::string_view message) {
    auto path = session_log_path();
    if (!path) {
        return;
    }
    auto file = platform::AppendFile::open(*path);
    if (!file.ok()) {
        return;
    }
    std::string line = fmt::format("# event {} ms ", platform::unix_time_ms());
    line.append(message);
    line += '\n';
    (void)file->write(line);
}

namespace {

// fatal() has already written the line to standard error; this adds it to the log.
void log_panic_sink(std::string_view line, void*) {
    session_log_event(line);
}

[[noreturn]] void on_uncaught_exception() {
    std::string what = "uncaught exception";
    // Null when terminate was called with no exception in flight. Rethrowing gives access to
    // what(); other thrown types keep the bare text.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what += ": ";
            what += e.what();
        } catch (...) {
        }
    }
    fatal_without_location(what);
}

void metrics_writer_thread(platform::AppendFile file, std::shared_ptr<SessionLog::StopSignal> stop,
                           std::shared_ptr<ProcessMetrics> metrics) {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (;;) {
        // Counted from the last deadline rather than from now, so the time spent writing does not
        // add up as drift.
        next += std::chrono::seconds(1);
        bool stopping = false;
        {
            std::unique_lock lock(stop->mutex);
            // The predicate absorbs spurious wake-ups and a stop set before the wait began.
            stop->wake.wait_until(lock, next, [&] { return stop->stop; });
            stopping = stop->stop;
        }
        // Taken after a stop too, so the last part-second still gets its row if it had blocks.
        MetricsSnapshot s = metrics->take();
        if (s.blocks != 0) {
            (void)file.write(format_metrics_row(platform::unix_time_ms(), s));
        }
        if (stopping) {
            return;
        }
    }
}

} // namespace

void install_panic_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        set_fatal_sink(log_panic_sink, nullptr);
        std::set_terminate(on_uncaught_exception);
    });
}

std::shared_ptr<SessionLog> SessionLog::start(std::string_view banner) {
    std::shared_ptr<SessionLog> log(new SessionLog());
    auto path = session_log_path();
    if (!path) {
        return log;
    }
    // Set before the open, so path() can be non-empty while writing() is false.
    log->path_ = *path;
    auto file = platform::AppendFile::open(*path);
    if (!file.ok()) {
        return log;
    }
    (void)file->write(fmt::format("\n# session {} ms\n", platform::unix_time_ms()));
    (void)file->write(fmt::format("# {}\n", banner));
    (void)file->write(fmt::format("{}\n", kMetricsHeader));
    log->thread_ = std::thread(metrics_writer_thread, std::move(file.value()), log->stop_, log->metrics_);
    return log;
}

SessionLog::~SessionLog() {
    stop();
}

void SessionLog::stop() {
    {
        // Set under the mutex; otherwise the thread could test the flag, miss the notify and sleep
        // out its second.
        std::lock_guard lock(stop_->mutex);
        stop_->stop = true;
    }
    stop_->wake.notify_all();
    // False after an earlier join or when no thread started, so the destructor may follow an
    // explicit stop().
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace larkspur
