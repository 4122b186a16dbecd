// An owned COM reference, for the Windows tests that walk the accessibility
// providers as a client does: released once, moved, never copied. Windows
// only; header-only.
#pragma once

#if defined(_WIN32)

#include <utility>

namespace larkspur::test {

template <class T> class Com {
public:
    Com() = default;
    explicit Com(T* p) : p_(p) {}
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Com& operator=(Com&& o) noexcept {
        if (this != &o) {
            if (p_) p_->Release();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // The slot a call fills with a new reference (the old one released first).
    T** put() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace larkspur::test

#endif
