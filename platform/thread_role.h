// The program's thread roles and the check of the rules the headers state
// ("audio thread only", "the host's main thread", "the UI thread").
//
// A thread takes its role where it enters our code: every backend audio
// callback runs inside a ScopedThreadRole(audio) (the allocation audit's
// scope), the standalone program's main() marks the main thread, and the
// editor's UI thread marks itself when it starts. The entry points that matter
// call expect_thread: in the sanitizer build (LARKSPUR_THREAD_CHECKS) a call
// from a thread marked with another role is fatal; a thread without a role (a
// test's own thread, a helper) passes. Without the checks every call here
// compiles to nothing.
//
// Threads: any; the role is the calling thread's own (thread-local), so
// nothing is shared and nothing allocates.
#pragma once

#include <cstdint>
#include <source_location>

namespace larkspur {

enum class ThreadRole : std::uint8_t { none, audio, main, ui };

// "audio", "main", "ui" or "none".
const char* thread_role_name(ThreadRole role);

#if defined(LARKSPUR_THREAD_CHECKS)
inline constexpr bool kThreadChecks = true;

ThreadRole current_thread_role();

// Fatal when the calling thread is marked with a role other than `role`.
void expect_thread(ThreadRole role, const char* entry,
                   std::source_location where = std::source_location::current());
// Fatal when the calling thread is marked `role` (e.g. allocating work that
// must never run inside an audio callback).
void expect_not_thread(ThreadRole role, const char* entry,
                       std::source_location where = std::source_location::current());

// Marks the calling thread for the scope's lifetime and restores the previous
// role after it. Nests with the same role; entering a thread already marked
// with another role is fatal (an audio callback run on the UI thread).
class ScopedThreadRole {
public:
    explicit ScopedThreadRole(ThreadRole role, std::source_location where = std::source_location::current());
    ~ScopedThreadRole();
    ScopedThreadRole(const ScopedThreadRole&) = delete;
    ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;

private:
    ThreadRole previous_;
};
#else
inline constexpr bool kThreadChecks = false;

inline ThreadRole current_thread_role() {
    return ThreadRole::none;
}
inline void expect_thread(ThreadRole, const char*) {}
inline void expect_not_thread(ThreadRole, const char*) {}

class ScopedThreadRole {
public:
    explicit ScopedThreadRole(ThreadRole) {}
    ScopedThreadRole(const ScopedThreadRole&) = delete;
    ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;
};
#endif

} // namespace larkspur
