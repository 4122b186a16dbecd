#include "host/standalone_main.h"

#include <cstdio>
#include <fmt/format.h>

#include "host/log.h"
#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "host/standalone_host.h"
#include "platform/thread_role.h"
#include "plugin/session_log.h"

namespace larkspur::host {
namespace {

backends::BackendLogger backend_logger() {
    backends::BackendLogger logger;
    logger.write = [](void*, backends::LogLevel level, std::string_view message) {
        switch (level) {
        case backends::LogLevel::info: log_info(message); break;
        case backends::LogLevel::warning: log_warning(message); break;
        case backends::LogLevel::error: log_error(message); break;
        }
    };
    return logger;
}

// A started backend of that kind, or its error text.
Result<std::unique_ptr<backends::AudioBackend>> start_backend(backends::BackendKind kind,
                                                              const StandaloneConfig& config) {
    auto backend = backends::create_backend(kind);
    auto started = backend->start(config.backend_config(), backend_logger());
    if (!started.ok()) {
        return make_error(started.error());
    }
    return backend;
}

int run_host(const StandaloneConfig& config, std::unique_ptr<backends::AudioBackend> backend,
             EditorFactory make_editor) {
    editor::set_editor_scale(config.dpi_scale);
    int code = 0;
    {
        StandaloneHost host(config, std::move(backend), make_editor ? make_editor() : nullptr);
        code = host.run();
    }
    // The UI thread ends here, not in a static destructor during exit(): the C
    // runtime holds its exit lock while those run, and a UI thread still
    // drawing its first frame takes that lock for its own first-use statics,
    // so joining it there never returned.
    editor::shutdown_ui_thread();
    return code;
}

} // namespace

int standalone_main(std::span<const std::string> args, EditorFactory make_editor) {
    // The thread that runs the program is its main thread for the thread checks.
    const ScopedThreadRole main_thread(ThreadRole::main);
    LoggingGuard logging;
    // fatal() already writes to standard error; the plugin adds the session log.
    ParseOutcome parsed = parse_command_line(args);
    if (!parsed.config) {
        std::fputs(parsed.out_text.c_str(), stdout);
        std::fflush(stdout);
        std::fputs(parsed.err_text.c_str(), stderr);
        std::fflush(stderr);
        return parsed.exit_code;
    }
    const StandaloneConfig& config = *parsed.config;
    // The layout is checked before any backend is created.
    if (auto listing = audio_layout_problem(config)) {
        log_info(*listing);
        return 1;
    }
    const std::string system_name = backends::system_backend_name();

    if (config.backend) {
        const backends::BackendKind kind = *config.backend;
        auto backend = start_backend(kind, config);
        if (!backend.ok()) {
            const std::string name = kind == backends::BackendKind::jack     ? std::string("JACK")
                                     : kind == backends::BackendKind::system ? system_name
                                                                             : std::string("dummy");
            log_error(fmt::format("Could not initialize the {} backend: {}", name, backend.error()));
            // A backend the user asked for that cannot start is a failure.
            return 1;
        }
        return run_host(config, std::move(backend.value()), make_editor);
    }

    auto jack = start_backend(backends::BackendKind::jack, config);
    if (jack.ok()) {
        log_info("Using the JACK backend");
        return run_host(config, std::move(jack.value()), make_editor);
    }
    auto system = start_backend(backends::BackendKind::system, config);
    if (system.ok()) {
        log_info(fmt::format("Using the {} backend", system_name));
        return run_host(config, std::move(system.value()), make_editor);
    }
    log_error(fmt::format("Could not initialize either the JACK or the {} backends, falling back to the "
                          "dummy audio backend: {}",
                          system_name, system.error()));
    log_error("Falling back to the dummy audio backend, audio and MIDI will not work");
    auto dummy = start_backend(backends::BackendKind::dummy, config);
    if (!dummy.ok()) {
        log_error(fmt::format("Could not initialize the dummy backend: {}", dummy.error()));
        return 1;
    }
    return run_host(config, std::move(dummy.value()), make_editor);
}

} // namespace larkspur::host
