#include "ui/toolkit/core/debug_log.h"

#include <string>

#include "platform/platform.h"

namespace larkspur::ui {

namespace {
DebugLogSink g_sink = nullptr;
void* g_user = nullptr;
} // namespace

void debug_log(std::string_view message) {
    if (g_sink) {
        g_sink(message, g_user);
        return;
    }
    std::string line = "[LarkspurNeo] ui: ";
    line += message;
    line += '\n';
    platform::write_stderr(line);
}

void set_debug_log_sink(DebugLogSink sink, void* user) {
    g_sink = sink;
    g_user = user;
}

} // namespace larkspur::ui
