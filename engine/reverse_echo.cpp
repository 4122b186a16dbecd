#include "engine/reverse_echo.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>

#include "engine/sample_rate_limit.h"

namespace larkspur::engine {

ReverseEcho::ReverseEcho(double sample_rate) {
    set_sample_rate(sample_rate);
}

void ReverseEcho::set_sample_rate(double sample_rate) {
    sample_rate_ = usable_sample_rate(sample_rate);
}

void ReverseEcho::allocate() {
    const auto n = static_cast<std::size_t>(std::ceil(kMaxTime * sample_rate_)) + 4;
    in_left_.assign(n, 0.0);
    in_right_.assign(n, 0.0);
    win_left_.assign(n, 0.0);
    win_right_.assign(n, 0.0);
    write_pos_ = 0;
    fill_ = 0;
    read_pos_ = 0;
    last_left_ = 0.0;
    last_right_ = 0.0;
    ready_ = false;
    clear_pending_ = false;
    // The window length stays, but a window sized at a higher rate would not
    // fit the smaller rings of a lower one (copy_window would write past the
    // window buffers); it is held to the rings until the next window change.
    window_ = std::clamp<std::size_t>(window_, 1, n - 2);
}

void ReverseEcho::clear() {
    clear_pending_ = false;
    std::fill(in_left_.begin(), in_left_.end(), 0.0);
    std::fill(in_right_.begin(), in_right_.end(), 0.0);
    std::fill(win_left_.begin(), win_left_.end(), 0.0);
    std::fill(win_right_.begin(), win_right_.end(), 0.0);
    write_pos_ = 0;
    fill_ = 0;
    read_pos_ = 0;
    last_left_ = 0.0;
    last_right_ = 0.0;
    ready_ = false;
}

void ReverseEcho::set_window_seconds(double seconds) {
    if (std::isnan(seconds)) {
        seconds = 0.01;
    }
    const double frames = std::round(std::clamp(seconds, 0.01, kMaxTime) * sample_rate_);
    const auto wanted = std::max<std::size_t>(static_cast<std::size_t>(frames), 1);
    if (wanted == window_) {
        return;
    }
    const std::size_t top = length() > 2 ? length() - 2 : 1;
    window_ = std::max<std::size_t>(std::min(wanted, top), 1);
    // Clearing 2 x 2 seconds of memory on every time change would cost as
    // much as many blocks while reverse is off and nothing here plays; the
    // clear is done before the next step instead, with the same result.
    clear_pending_ = true;
}

void ReverseEcho::set_feedback(double feedback) {
    feedback_ = std::isnan(feedback) ? 0.0 : std::clamp(feedback, 0.0, 1.0);
    // Held to 1, a feedback above it still sums every window onto the next
    // for good: the loop is bounded as a runaway then.
    bound_ = loop_bound(feedback);
}

void ReverseEcho::copy_window() {
    const std::size_t n = length();
    std::size_t pos = write_pos_;
    for (std::size_t i = 0; i < window_; ++i) {
        pos = pos == 0 ? n - 1 : pos - 1;
        win_left_[i] = in_left_[pos];
        win_right_[i] = in_right_[pos];
    }
    read_pos_ = 0;
}

StereoFrame ReverseEcho::step(double in_left, double in_right) {
    if (clear_pending_) {
        clear();
    }
    const std::size_t n = length();
    // A feedback of 1 adds every window onto the next one; the bound keeps
    // that sum finite however long the input lasts.
    in_left_[write_pos_] = bound_feedback_sample(in_left + feedback_ * last_left_, bound_);
    in_right_[write_pos_] = bound_feedback_sample(in_right + feedback_ * last_right_, bound_);
    if (++write_pos_ >= n) {
        write_pos_ = 0;
    }

    StereoFrame out;
    if (ready_) {
        out = StereoFrame{win_left_[read_pos_], win_right_[read_pos_]};
        last_left_ = out.left;
        last_right_ = out.right;
        if (++read_pos_ >= window_) {
            copy_window();
        }
    } else if (++fill_ >= window_) {
        fill_ = 0;
        copy_window();
        ready_ = true;
    }
    return out;
}

void ReverseEcho::process(const double* in_left, const double* in_right, double* out_left, double* out_right,
                          std::size_t frames) {
    if (clear_pending_) {
        clear();
    }
    const std::size_t n = length();
    const double feedback = feedback_;
    const LoopBound bound = bound_;
    std::size_t done = 0;
    while (done < frames) {
        // A span: neither the capture ring wraps nor the window (or the fill) ends inside it.
        const std::size_t left_in_window = ready_ ? window_ - read_pos_ : window_ - fill_;
        const std::size_t m = std::min({frames - done, n - write_pos_, left_in_window});
        double* const ring_left = in_left_.data() + write_pos_;
        double* const ring_right = in_right_.data() + write_pos_;
        const double* const x_left = in_left + done;
        const double* const x_right = in_right + done;
        if (ready_) {
            // Each frame feeds back the frame played before it: the window
            // holds them all already.
            const double* const played_left = win_left_.data() + read_pos_;
            const double* const played_right = win_right_.data() + read_pos_;
            ring_left[0] = x_left[0] + feedback * last_left_;
            ring_right[0] = x_right[0] + feedback * last_right_;
            for (std::size_t j = 1; j < m; ++j) {
                ring_left[j] = x_left[j] + feedback * played_left[j - 1];
                ring_right[j] = x_right[j] + feedback * played_right[j - 1];
            }
            bound_feedback_span(ring_left, m, bound);
            bound_feedback_span(ring_right, m, bound);
            for (std::size_t j = 0; j < m; ++j) {
                out_left[done + j] = played_left[j];
                out_right[done + j] = played_right[j];
            }
            last_left_ = played_left[m - 1];
            last_right_ = played_right[m - 1];
            read_pos_ += m;
        } else {
            for (std::size_t j = 0; j < m; ++j) {
                ring_left[j] = x_left[j] + feedback * last_left_;
                ring_right[j] = x_right[j] + feedback * last_right_;
                out_left[done + j] = 0.0;
                out_right[done + j] = 0.0;
            }
            bound_feedback_span(ring_left, m, bound);
            bound_feedback_span(ring_right, m, bound);
            fill_ += m;
        }
        write_pos_ = write_pos_ + m == n ? 0 : write_pos_ + m;
        if (ready_ && read_pos_ >= window_) {
            copy_window();
        } else if (!ready_ && fill_ >= window_) {
            fill_ = 0;
            copy_window();
            ready_ = true;
        }
        done += m;
    }
}

void ReverseEcho::reset() {
    clear();
}

} // namespace larkspur::engine
