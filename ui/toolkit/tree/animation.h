// Property animation: a float property that follows its source with an eased
// transition instead of jumping (the toggle switch's knob slide). UI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

// A CSS-style cubic-bezier easing from (0, 0) to (1, 1).
struct CubicBezier {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    static constexpr CubicBezier linear() { return {0, 0, 1, 1}; }
    static constexpr CubicBezier ease_in_out() { return {0.42f, 0, 0.58f, 1}; }
    // The eased progress for time fraction t (clamped to 0..1).
    float at(float t) const;
};

// Keeps `out` moving towards what `source` yields: the first value is taken
// at once; every later change of the source starts a transition of
// `duration_ms` from wherever `out` is, driven by a frame timer of the loop.
// The change is noticed by a change tracker, so a transition starts at the
// window's next settle pass.
class FloatAnimation {
public:
    static constexpr std::uint64_t frame_ms = 16;

    void init(Property<float>& out, std::function<float()> source, std::uint64_t duration_ms,
              CubicBezier easing, EventLoop& loop = EventLoop::current());
    bool running() const { return timer_.running(); }
    // One step by the loop's clock (the timer calls it; tests may too).
    void tick();

private:
    void start(float to);

    Property<float>* out_ = nullptr;
    ChangeTracker<float> tracker_;
    Timer timer_;
    EventLoop* loop_ = nullptr;
    CubicBezier easing_;
    std::uint64_t duration_ns_ = 0;
    std::uint64_t start_ns_ = 0;
    float from_ = 0;
    float to_ = 0;
};

} // namespace larkspur::ui
