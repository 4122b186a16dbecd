// Objects that belong to one thread and end with it.
//
// A `thread_local` with a destructor is unsafe in the Windows build: MinGW's
// emulated TLS frees a thread's variables from a thread-exit hook that runs
// before the C++ destructors of those same variables, so each destructor
// works on freed memory (the font engine's GDI+ objects showed it as a crash
// when the editor's UI thread ended). `thread_owned<T, Tag>()` keeps the object
// on the heap and only a pointer in the operating system's own per-thread slot
// (a fiber-local slot with a destroy callback on Windows); on Linux a plain
// `thread_local` is sound and is what it uses.
//
// The object is made on first use in each thread and destroyed when that
// thread ends. A destructor must not reach `thread_owned` of its own type.
// `Tag` tells apart two uses of one type (each pair is one variable).
//
// Threads: any; each thread sees its own object.
#pragma once

#include <cstdint>

namespace larkspur::platform {

#if defined(_WIN32)
namespace detail {

struct ThreadOwnedBox {
    virtual ~ThreadOwnedBox() = default;
};

template <class T> struct ThreadOwnedValue final : ThreadOwnedBox { T value{}; };

// Hands `box` to the calling thread, which deletes its boxes in reverse
// order of adoption when it ends, as it would its thread_locals.
void adopt_for_this_thread(ThreadOwnedBox* box);

} // namespace detail

template <class T, class Tag = T> T& thread_owned() {
    // A pointer has no destructor, so emulated TLS holds it safely.
    thread_local detail::ThreadOwnedValue<T>* box = nullptr;
    if (box == nullptr) {
        auto* made = new detail::ThreadOwnedValue<T>();
        detail::adopt_for_this_thread(made);
        box = made;
    }
    return box->value;
}
#else
template <class T, class Tag = T> T& thread_owned() {
    thread_local T value{};
    return value;
}
#endif

} // namespace larkspur::platform
