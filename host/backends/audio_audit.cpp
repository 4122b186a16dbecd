// The counting side of the audio-callback audit: a replaced global operator
// new that counts calls made on a thread inside an audio callback. Only the
// test variant of the backends library holds this file.
#include "host/backends/audio_audit.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/platform.h"

namespace larkspur::backends::audit {
namespace {
thread_local int depth = 0;
std::atomic<std::uint64_t> counted{0};
// Callbacks entered so far; the first ones are start-up (lazy set-up inside
// libraries, the first period of a device) and are not counted.
std::atomic<std::uint64_t> callbacks{0};
std::atomic<std::uint64_t> warm_up{64};

// With LARKSPUR_AUDIO_AUDIT_REPORT set, the count goes to standard error when
// the program ends, for the whole-program test.
struct ExitReport {
    ExitReport() {
        if (platform::get_env("LARKSPUR_AUDIO_AUDIT_REPORT")) std::atexit(&ExitReport::report);
    }
    static void report() {
        std::string line =
            "[LarkspurNeo] audio callback allocations after start-up: " + std::to_string(counted.load()) +
            " (in " + std::to_string(callbacks.load()) + " callbacks)\n";
        platform::write_stderr(line);
    }
} exit_report;
} // namespace

void enter() {
    if (depth++ == 0) callbacks.fetch_add(1, std::memory_order_relaxed);
}
void leave() {
    --depth;
}
std::uint64_t allocations() {
    return counted.load();
}
void reset() {
    warm_up.store(0);
    counted.store(0);
}

static void* counted_alloc(std::size_t size, std::size_t align) {
    if (depth > 0 && callbacks.load(std::memory_order_relaxed) > warm_up.load(std::memory_order_relaxed)) {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
    if (size == 0) size = 1;
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        std::size_t rounded = (size + align - 1) / align * align;
#if defined(_WIN32)
        p = _aligned_malloc(rounded, align);
#else
        p = std::aligned_alloc(align, rounded);
#endif
    }
    return p;
}

static void counted_free(void* p, std::size_t align) {
#if defined(_WIN32)
    if (align > alignof(std::max_align_t)) {
        _aligned_free(p);
        return;
    }
#endif
    (void)align;
    std::free(p);
}

} // namespace larkspur::backends::audit

using larkspur::backends::audit::counted_alloc;
using larkspur::backends::audit::counted_free;

void* operator new(std::size_t size) {
    if (void* p = counted_alloc(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = counted_alloc(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return counted_alloc(size, static_cast<std::size_t>(align));
}
void operator delete(void* p) noexcept {
    counted_free(p, 0);
}
void operator delete[](void* p) noexcept {
    counted_free(p, 0);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p, 0);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p, 0);
}
void operator delete(void* p, std::align_val_t align) noexcept {
    counted_free(p, static_cast<std::size_t>(align));
}
void operator delete[](void* p, std::align_val_t align) noexcept {
    counted_free(p, static_cast<std::size_t>(align));
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    counted_free(p, static_cast<std::size_t>(align));
}
void operator delete[](void* p, std::size_t, std::align_val_t align) noexcept {
    counted_free(p, static_cast<std::size_t>(align));
}
