// One run folder for the built program, kept for as long as the test lives
// (a restart finds what the last run left): the session log, the preset bank
// and the temporary files all land in it (private APPDATA, LOCALAPPDATA and
// TMP), plus the stop file. It reads back what the program wrote: the session
// log and its metrics rows, the bank file. Header-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "tests/support/subprocess.h"

namespace larkspur::test {

// One row of the session log's metrics table (a second of processing).
struct MetricsRow {
    std::uint64_t epoch_ms = 0;
    std::uint64_t blocks = 0;
    std::uint64_t frames = 0;
    double sr = 0, avg_us = 0, max_us = 0, peak = 0, rms = 0, gr_db = 0, delay_ms = 0, mix = 0, tone_hz = 0;
};

// Every metrics row of a log's text, in order (header and event lines skipped).
inline std::vector<MetricsRow> metrics_rows(const std::string& log) {
    std::vector<MetricsRow> rows;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (fields.size() != 12) continue;
        try {
            MetricsRow r;
            r.epoch_ms = std::stoull(fields[0]);
            r.blocks = std::stoull(fields[1]);
            r.frames = std::stoull(fields[2]);
            double* doubles[] = {&r.sr,    &r.avg_us,   &r.max_us, &r.peak,   &r.rms,
                                 &r.gr_db, &r.delay_ms, &r.mix,    &r.tone_hz};
            for (std::size_t i = 0; i < 9; ++i) *doubles[i] = std::stod(fields[3 + i]);
            rows.push_back(r);
        } catch (const std::exception&) {
            // A row cut short by a write in progress: the next read has it whole.
        }
    }
    return rows;
}

class ProgramRun {
public:
    explicit ProgramRun(const std::string& stem = "larkspur-e2e-run") {
        dir_ =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(platform::monotonic_ns()));
        std::filesystem::create_directories(dir_ / "tmp");
    }
    ~ProgramRun() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The program's environment: its own folders, its display (none: nullopt)
    // and the JACK server it may use (none by default: JACK then fails).
    EnvChanges env(const std::optional<std::string>& display,
                   const std::optional<std::string>& jack_server = std::nullopt) const {
        const std::string tmp = (dir_ / "tmp").string();
        return {
            {"LOCALAPPDATA", dir_.string()},
            {"APPDATA", dir_.string()},
            {"XDG_STATE_HOME", (dir_ / "state").string()},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"TMPDIR", tmp},
            {"TEMP", tmp},
            {"TMP", tmp},
            {"LARKSPUR_NEO_STOP_FILE", stop_file().string()},
            {"LARKSPUR_NEO_LOG_FILE", std::nullopt},
            {"JACK_DEFAULT_SERVER", jack_server.value_or("larkspur-e2e-no-server")},
            {"JACK_NO_START_SERVER", "1"},
            {"DISPLAY", display},
            {"KELVAR_NO_DROP", std::nullopt},
        };
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path stop_file() const { return dir_ / "stop"; }
    std::filesystem::path session_log_file() const {
        return dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log";
    }
    std::filesystem::path bank_file() const { return dir_ / "Kelvar" / "Larkspur" / "presets.json"; }

    std::string session_log() const { return read(session_log_file()); }
    std::string bank() const { return read(bank_file()); }
    std::vector<MetricsRow> metrics() const { return metrics_rows(session_log()); }

private:
    static std::string read(const std::filesystem::path& p) {
        auto text = platform::read_file(p);
        return text.ok() ? text.value() : std::string();
    }
    std::filesystem::path dir_;
};

} // namespace larkspur::test
