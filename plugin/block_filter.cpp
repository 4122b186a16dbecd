/*
 * Runs a filter section either on the built-in biquad or on a native library reached through a
 * table of functions. BlockFilter decides this once, in its constructor: if native_ is set, its
 * calls go there, otherwise to biquad_. NativeFilter owns one library handle, and a handle of 0
 * turns its reset and redesign into no-ops.
 */
#include "plugin/block_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace larkspur {

namespace {

// Every type other than LowPass becomes a high-pass.
engine::BiquadKind biquad_kind(FilterType type) {
    return type == FilterType::LowPass ? engine::BiquadKind::LowPass : engine::BiquadKind::HighPass;
}

} // namespace

NativeFilter::NativeFilter(SharedNativeDspTable table, FilterType type, double sample_rate,
                           double initial_cutoff)
    : table_(std::move(table)), sample_rate_(static_cast<float>(sample_rate)),
      wanted_cutoff_(static_cast<float>(initial_cutoff)), type_(type) {
    handle_ = table_->create();
    // A rate below 20 gets no design here; set_sample_rate can make one later.
    if (handle_ != 0 && sample_rate_ >= 20.0f) {
        design();
    }
}

NativeFilter::~NativeFilter() {
    if (handle_ != 0) {
        table_->destroy(handle_);
    }
}

// type_ picks the entry of the design array, so the enumerators must keep the table's order. The
// handle is not tested here, so callers must have ruled out 0.
void NativeFilter::design_in_library(float cutoff) {
    table_->design[static_cast<int>(type_)](handle_, mc_f32_bits(sample_rate_), mc_f32_bits(cutoff),
                                            mc_f32_bits(kQ));
    designed_rate_ = sample_rate_;
    ++library_designs_;
}

void NativeFilter::reset() {
    if (handle_ != 0) {
        table_->reset(handle_);
    }
}

// A rate below 20 is stored, but the library keeps the design it had.
void NativeFilter::set_sample_rate(double sample_rate) {
    sample_rate_ = static_cast<float>(sample_rate);
    if (handle_ != 0 && sample_rate_ >= 20.0f) {
        design();
    }
}

BlockFilter::BlockFilter(FilterType type, double sample_rate, double freq, double q)
    : biquad_(biquad_kind(type), sample_rate, freq, q) {}

// biquad_ is a plain member and is built even when the library does the work, so its rate is
// raised to at least 1: a rate of 0 becomes 1 there, while NativeFilter receives the 0.
BlockFilter::BlockFilter(SharedNativeDspTable table, FilterType type, double sample_rate,
                         double initial_cutoff)
    : biquad_(biquad_kind(type), std::max(sample_rate, 1.0), initial_cutoff, 0.707),
      native_(std::make_unique<NativeFilter>(std::move(table), type, sample_rate, initial_cutoff)) {}

void BlockFilter::set_detector_low_cut(double cutoff) {
    if (native_) {
        native_->set_cutoff(cutoff);
    } else {
        biquad_.set_detector_low_cut(cutoff);
    }
}

// With a native filter q has no effect, as its designs use the fixed kQ.
void BlockFilter::set_q_and_update(double q) {
    // Every audio block: the same Q on a section designed with it needs no
    // new design (the per-frame retune keeps it at its cutoff).
    if (!native_ && !biquad_.designed_with_q(q)) {
        biquad_.set_q(q);
        biquad_.update_coefficients();
    }
}

void BlockFilter::set_sample_rate(double sample_rate) {
    if (native_) {
        native_->set_sample_rate(sample_rate);
    } else {
        biquad_.set_sample_rate(sample_rate);
    }
}

void BlockFilter::reset() {
    if (native_) {
        native_->reset();
    } else {
        biquad_.reset();
    }
}

} // namespace larkspur
