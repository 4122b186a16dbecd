// Flush-to-zero and denormals-are-zero for the duration of a scope. A feedback
// tail that sinks towards the denormal range would otherwise cost many times
// a live block on x86. Restores the caller's floating-point mode on exit.
// Reads and writes the SSE control register only: no system call.
#pragma once

namespace larkspur::engine {

class ScopedFlushDenormals {
public:
#if defined(__SSE__) && (defined(__GNUC__) || defined(__clang__))
    ScopedFlushDenormals() : saved_(__builtin_ia32_stmxcsr()) {
        __builtin_ia32_ldmxcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals() {
        __builtin_ia32_ldmxcsr(saved_);
    }
#else
    ScopedFlushDenormals() = default;
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(__SSE__) && (defined(__GNUC__) || defined(__clang__))
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

} // namespace larkspur::engine
