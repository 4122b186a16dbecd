// The toolkit's debug log: warnings that are not errors (a long settle chain,
// a model too large to instantiate). Written to standard error; a test may
// install a sink to capture them. UI thread.
#pragma once

#include <string_view>

namespace larkspur::ui {

void debug_log(std::string_view message);

using DebugLogSink = void (*)(std::string_view message, void* user);
// nullptr restores standard error.
void set_debug_log_sink(DebugLogSink sink, void* user);

} // namespace larkspur::ui
