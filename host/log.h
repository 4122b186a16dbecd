// The host's log records. Callers never wait for the console or the file: a
// record is queued and a writer thread writes it (to standard error, or to the
// file named by LARKSPUR_NEO_LOG_FILE). Never call these from the audio thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace larkspur::host {

inline constexpr const char* kLogFileVariable = "LARKSPUR_NEO_LOG_FILE";

enum class LogLevel : std::uint8_t { trace, debug, info, warning, error };

// Queues one record; before start_logging() or after the writer ended it is
// written at once.
void log_record(LogLevel level, std::string_view message);
inline void log_info(std::string_view m) {
    log_record(LogLevel::info, m);
}
inline void log_warning(std::string_view m) {
    log_record(LogLevel::warning, m);
}
inline void log_error(std::string_view m) {
    log_record(LogLevel::error, m);
}

// Sees every record as it is logged (tests); nullptr removes it.
using LogObserver = void (*)(void* user, LogLevel level, std::string_view message);
void set_log_observer(LogObserver observer, void* user);

// Writes every queued record now, on the calling thread, for a program that
// is about to end without running its destructors.
void flush_log();

// Starts the writer thread once per process; the guard's end writes what is
// queued and joins the writer.
class LoggingGuard {
public:
    LoggingGuard();
    ~LoggingGuard();
    LoggingGuard(const LoggingGuard&) = delete;
    LoggingGuard& operator=(const LoggingGuard&) = delete;

private:
    bool owner_ = false;
};

} // namespace larkspur::host
