#include "platform/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fatal_test_seam.h"
#include "platform/platform.h"

namespace larkspur {
namespace {
std::atomic<FatalSink> g_sink{nullptr};
std::atomic<void*> g_sink_user{nullptr};
std::atomic<bool> g_in_fatal{false};
std::atomic<bool> g_throws{false};
} // namespace

void set_fatal_throws(bool on) {
    g_throws.store(on);
}

void set_fatal_sink(FatalSink sink, void* user) {
    g_sink_user.store(user);
    g_sink.store(sink);
}

namespace {
[[noreturn]] void panic(std::string_view message, const std::source_location* where) {
    // A fatal inside the sink must not recurse: the second one aborts at once.
    if (g_in_fatal.exchange(true)) {
        std::abort();
    }
    if (g_throws.load()) {
        g_in_fatal.store(false);
        throw FatalStop(std::string(message));
    }
    std::string line = "PANIC ";
    line.append(message);
    if (where != nullptr) {
        line += " at ";
        line += where->file_name();
        line += ':';
        line += std::to_string(where->line());
    }
    // The log first: it is the record that outlives the console.
    if (auto sink = g_sink.load()) {
        sink(line, g_sink_user.load());
    }
    platform::write_stderr("[LarkspurNeo] " + line + "\n");
    std::abort();
}
} // namespace

void fatal(std::string_view message, std::source_location where) {
    panic(message, &where);
}

void fatal_without_location(std::string_view message) {
    panic(message, nullptr);
}

} // namespace larkspur
