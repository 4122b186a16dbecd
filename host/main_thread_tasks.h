// Work that the audio thread hands to the host's main thread: a parameter's
// value changed, or all of them did (a whole state was loaded). The audio
// thread posts without allocating or waiting; the main thread drains the queue
// when it wakes (every 10 ms while it waits) and passes the notices on to the
// editor, when one is open.
#pragma once

#include <cstdint>

#include "host/bounded_queue.h"

namespace larkspur::host {

struct MainThreadTask {
    enum class Kind : std::uint8_t { param_value_changed, all_values_changed };
    Kind kind = Kind::param_value_changed;
    std::uint32_t param_index = 0; // param_value_changed only
    float normalized = 0.0f;       // the parameter's new normalised value
};

// A full queue drops the notice; after an all-values notice the editor reads
// every value anyway, so a lost single notice only delays one control.
using MainThreadTaskQueue = BoundedQueue<MainThreadTask, 4096>;

} // namespace larkspur::host
