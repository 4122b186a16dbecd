// The session log: one plain-text file per user, appended to by every run.
// A session starts with its header lines; a metrics thread then appends one CSV
// row a second while blocks are processed; any thread may add "# event" lines.
// Every failure here is silent: the plugin runs on without its log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "plugin/process_metrics.h"

namespace larkspur {

inline constexpr std::string_view kMetricsHeader =
    "epoch_ms,blocks,frames,sr,avg_us,max_us,peak,rms,gr_db,delay_ms,mix,tone_hz";

// <local data>/Kelvar/LarkspurNeo/larkspur-neo.log, the folders created private
// to the user. nullopt when the folder cannot be made safe (for example an
// existing folder in a shared temporary folder that another user owns).
std::optional<std::filesystem::path> session_log_path();

// One metrics row, with its line feed.
std::string format_metrics_row(std::uint64_t epoch_ms, const MetricsSnapshot& s);

// Appends "# event <ms> ms <message>". Any thread; failures are ignored.
void session_log_event(std::string_view message);

// Routes fatal() messages (and uncaught exceptions) into the session log; the
// first call in a process installs it, later calls do nothing.
void install_panic_hook();

class SessionLog {
public:
    // Shared by the plugin and whoever else keeps it; the metrics thread stops
    // when the last holder lets go.
    static std::shared_ptr<SessionLog> start(std::string_view banner);
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Empty when no safe path was found.
    const std::filesystem::path& path() const { return path_; }
    ProcessMetrics& metrics() { return *metrics_; }
    const std::shared_ptr<ProcessMetrics>& shared_metrics() const { return metrics_; }
    // True when the file opened and the metrics thread runs.
    bool writing() const { return thread_.joinable(); }
    // Writes the last row and ends the metrics thread; the end does it otherwise.
    void stop();

    // Wakes the metrics thread early; it writes what it has and ends.
    struct StopSignal {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
    };

private:
    SessionLog() = default;

    std::filesystem::path path_;
    std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
    std::shared_ptr<ProcessMetrics> metrics_ = std::make_shared<ProcessMetrics>();
    std::thread thread_;
};

} // namespace larkspur
