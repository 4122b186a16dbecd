/*
 * Eases a float property towards a changing source: the tracker reports a new target, start
 * records where and when to begin, and repeated ticks compute the value from elapsed time until
 * the duration has passed.
 */
#include "ui/toolkit/tree/animation.h"

#include <algorithm>
#include <cmath>

namespace larkspur::ui {

float CubicBezier::at(float t) const {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    auto bez = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Solve x(s) = t by bisection (x is monotonic for 0 <= x1, x2 <= 1).
    double lo = 0, hi = 1, s = t;
    // Forty halvings narrow s to about 1e-12, finer than the float result needs.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return float(bez(y1, y2, s));
}

void FloatAnimation::init(Property<float>& out, std::function<float()> source, std::uint64_t duration_ms,
                          CubicBezier easing, EventLoop& loop) {
    out_ = &out;
    loop_ = &loop;
    easing_ = easing;
    duration_ns_ = duration_ms * 1'000'000;
    tracker_.init(std::move(source), [this](const float& to) { start(to); });
    to_ = tracker_.value().value_or(0.0f);
    out.set(to_);
}

void FloatAnimation::start(float to) {
    // Starting from the present value avoids a jump: at 0.4 on the way to 1, a new target of 0
    // runs from 0.4.
    from_ = out_->get_untracked();
    to_ = to;
    start_ns_ = loop_->clock().now_ns();
    if (duration_ns_ == 0) {
        out_->set(to_);
        return;
    }
    // A running timer is kept, and its next tick uses the new start and target.
    if (!timer_.running())
        timer_.start(
            TimerMode::repeated, frame_ms, [this] { tick(); }, *loop_);
}

void FloatAnimation::tick() {
    std::uint64_t now = loop_->clock().now_ns();
    double t = duration_ns_ ? double(now - start_ns_) / double(duration_ns_) : 1.0;
    if (t >= 1) {
        out_->set(to_);
        timer_.stop();
        return;
    }
    out_->set(from_ + (to_ - from_) * easing_.at(float(t)));
}

} // namespace larkspur::ui
