// The reverse echo: captures windows of the input and plays each one
// backwards, with its output fed back into what it captures. Both channels;
// double precision.
//
// Threads: allocate() and a window change that clears are the only writers of
// the buffers' sizes; allocate() allocates (setup thread, under the plugin
// lock), everything else runs on the audio thread without allocating.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/delay_line.h"

namespace larkspur::engine {

class ReverseEcho {
public:
    static constexpr double kMaxTime = 2.0;

    explicit ReverseEcho(double sample_rate = 44100.0);
    ReverseEcho(const ReverseEcho&) = delete;
    ReverseEcho& operator=(const ReverseEcho&) = delete;

    // Takes a new rate; allocate() must follow.
    void set_sample_rate(double sample_rate);
    // Sizes the four buffers for the 2-second maximum and clears them. The
    // window length stays, held to at most length() - 2.
    void allocate();
    // Window length in seconds (clamped to 0.01 .. 2); a change of less than
    // half a sample keeps playing, a larger one restarts the first window.
    void set_window_seconds(double seconds);
    // clamp(feedback, 0, 1); a feedback above 1 bounds the loop as a runaway
    // (loop_bound).
    void set_feedback(double feedback);
    StereoFrame step(double in_left, double in_right);
    // The same steps over a run of frames, in spans between the ring's wrap
    // and the window's end (what the echo block uses).
    void process(const double* in_left, const double* in_right, double* out_left, double* out_right,
                 std::size_t frames);
    void reset();

    std::size_t length() const { return in_left_.size(); }
    std::size_t window() const { return window_; }
    bool ready() const { return ready_ && !clear_pending_; }
    double feedback() const { return feedback_; }
    LoopBound bound() const { return bound_; }

private:
    void clear();
    void copy_window();

    std::vector<double> in_left_;
    std::vector<double> in_right_;
    std::vector<double> win_left_;
    std::vector<double> win_right_;
    double sample_rate_ = 44100.0;
    std::size_t write_pos_ = 0;
    std::size_t fill_ = 0;
    std::size_t read_pos_ = 0;
    std::size_t window_ = 1;
    double feedback_ = 0.0;
    LoopBound bound_ = LoopBound::clamp;
    double last_left_ = 0.0;
    double last_right_ = 0.0;
    bool ready_ = false;
    bool clear_pending_ = false; // a window change waits to clear until the next step
};

} // namespace larkspur::engine
