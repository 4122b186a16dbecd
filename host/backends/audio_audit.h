// An allocation counter around the audio callbacks, compiled only into the
// test variant of this library (larkspur_backends_audited). In the program the
// calls are empty and vanish. The same scope marks the thread's audio role for
// the thread checks of the sanitizer build (platform/thread_role.h).
#pragma once

#include <cstdint>

#include "platform/thread_role.h"

namespace larkspur::backends::audit {

#if defined(LARKSPUR_AUDIO_AUDIT)
// Marks the calling thread as inside an audio callback; nests.
void enter();
void leave();
// Allocations made on any thread while it was marked, since the last reset.
std::uint64_t allocations();
void reset();
#else
inline void enter() {}
inline void leave() {}
#endif

// Marks a scope; the backends put one around every audio callback body.
struct Scope {
    Scope() { enter(); }
    ~Scope() { leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    ScopedThreadRole role{ThreadRole::audio};
};

} // namespace larkspur::backends::audit
