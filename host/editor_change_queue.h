// Parameter changes from the editor to the audio thread. The host's editor
// context pushes (any thread); the audio thread drains it after every block.
// A change that finds the queue full is dropped without a message.
#pragma once

#include <cstdint>

#include "host/bounded_queue.h"

namespace larkspur::host {

struct EditorChange {
    std::uint32_t param_index = 0; // dense index into the parameter set's declaration order
    float normalized = 0.0f;       // 0 .. 1
};

inline constexpr std::size_t kEditorChangeCapacity = 2048;

using EditorChangeQueue = BoundedQueue<EditorChange, kEditorChangeCapacity>;

} // namespace larkspur::host
