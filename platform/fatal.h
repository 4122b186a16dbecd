// fatal(): the one way a broken invariant stops the program. It writes the
// message with its source location to standard error and to whatever sink the
// program installed (the session log), then aborts.
#pragma once

#include <source_location>
#include <string_view>

namespace larkspur {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// The same for a failure whose place in the source says nothing (an uncaught
// exception, reported from the terminate handler): the message alone.
[[noreturn]] void fatal_without_location(std::string_view message);

// A second sink for fatal messages (the session log). Called with the full
// "PANIC ..." line; must not allocate more than a small, bounded amount and must
// not call fatal() itself. Pass nullptr to remove.
using FatalSink = void (*)(std::string_view line, void* user);
void set_fatal_sink(FatalSink sink, void* user);

} // namespace larkspur
