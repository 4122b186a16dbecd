// Rc<T>: a shared reference counted without atomics, for UI-thread objects
// (UiGlobals, window adapters) that must never leave their thread.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/fatal.h"

namespace larkspur::ui {

// The count lives in the object and starts at 0; the first Rc raises it to 1. Copying is deleted,
// so a count never travels to another object.
class RcObject {
public:
    RcObject() = default;
    RcObject(const RcObject&) = delete;
    RcObject& operator=(const RcObject&) = delete;
    virtual ~RcObject() = default;

    std::uint32_t use_count() const { return rc_; }

private:
    template <class T> friend class Rc;
    // Mutable because acquire and release reach it through a const RcObject pointer.
    mutable std::uint32_t rc_ = 0;
};

template <class T> class Rc {
public:
    Rc() = default;
    Rc(std::nullptr_t) {} // NOLINT
    // Wrapping the same raw pointer twice shares one count, since the count is in the object.
    explicit Rc(T* p) : p_(p) { acquire(); }
    Rc(const Rc& o) : p_(o.p_) { acquire(); }
    Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U> Rc(const Rc<U>& o) : p_(o.get()) { // NOLINT: upcast
        acquire();
    }
    ~Rc() { release(); }
    // The by-value parameter leaves with the old pointer and releases it on destruction, which
    // also covers self-assignment.
    Rc& operator=(Rc o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    template <class... A> static Rc make(A&&... a) { return Rc(new T(std::forward<A>(a)...)); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // p_ is already null when the temporary releases the object.
    void reset() { Rc().swap(*this); }
    void swap(Rc& o) noexcept { std::swap(p_, o.p_); }
    friend bool operator==(const Rc& a, const Rc& b) { return a.p_ == b.p_; }

private:
    void acquire() {
        if (!p_) return;
        auto& rc = static_cast<const RcObject*>(p_)->rc_;
        // Wrapping to 0 would let a later release delete an object still in use.
        if (rc == UINT32_MAX) fatal("shared reference count overflow");
        ++rc;
    }
    void release() {
        // With two handles, the first release takes 2 to 1 and the second deletes.
        if (p_ && --static_cast<const RcObject*>(p_)->rc_ == 0) delete p_;
        p_ = nullptr;
    }
    T* p_ = nullptr;
};

} // namespace larkspur::ui
