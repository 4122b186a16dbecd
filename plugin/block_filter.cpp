#include "plugin/block_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace larkspur {

namespace {

engine::BiquadKind biquad_kind(FilterType type)
{
    return type == FilterType::LowPass ? engine::BiquadKind::LowPass : engine::BiquadKind::HighPass;
}

} // namespace

NativeFilter::NativeFilter(SharedNativeDspTable table, FilterType type, double sample_rate, double initial_cutoff)
    : table_(std::move(table)), sample_rate_(static_cast<float>(sample_rate)),
      wanted_cutoff_(static_cast<float>(initial_cutoff)), type_(type)
{
    handle_ = table_->create();
    if (handle_ != 0 && sample_rate_ >= 20.0f) {
        design();
    }
}

NativeFilter::~NativeFilter()
{
    if (handle_ != 0) {
        table_->destroy(handle_);
    }
}

void NativeFilter::design()
{
    const float top = std::max(0.49f * sample_rate_, 10.5f);
    const float cutoff = std::min(top, std::max(10.0f, wanted_cutoff_));
    designed_cutoff_ = cutoff;
    table_->design[static_cast<int>(type_)](handle_, mc_f32_bits(sample_rate_), mc_f32_bits(cutoff), mc_f32_bits(kQ));
    last_cutoff_ = wanted_cutoff_;
    calls_since_design_ = 0;
    ++designs_;
}

void NativeFilter::reset()
{
    if (handle_ != 0) {
        table_->reset(handle_);
    }
}

void NativeFilter::set_cutoff(double cutoff)
{
    wanted_cutoff_ = static_cast<float>(cutoff);
    // The move is measured from the last designed cutoff, so a slow drift is
    // redesigned as soon as it adds up to more than 0.5 Hz.
    const bool moved = std::abs(wanted_cutoff_ - last_cutoff_) > 0.5f;
    if ((moved || calls_since_design_ >= 32) && handle_ != 0 && sample_rate_ >= 20.0f) {
        design();
    }
    if (calls_since_design_ != std::numeric_limits<std::uint32_t>::max()) {
        ++calls_since_design_;
    }
}

void NativeFilter::set_sample_rate(double sample_rate)
{
    sample_rate_ = static_cast<float>(sample_rate);
    if (handle_ != 0 && sample_rate_ >= 20.0f) {
        design();
    }
}

BlockFilter::BlockFilter(FilterType type, double sample_rate, double freq, double q)
    : biquad_(biquad_kind(type), sample_rate, freq, q)
{
}

BlockFilter::BlockFilter(SharedNativeDspTable table, FilterType type, double sample_rate, double initial_cutoff)
    : biquad_(biquad_kind(type), std::max(sample_rate, 1.0), initial_cutoff, 0.707),
      native_(std::make_unique<NativeFilter>(std::move(table), type, sample_rate, initial_cutoff))
{
}

void BlockFilter::set_cutoff(double cutoff)
{
    if (native_) {
        native_->set_cutoff(cutoff);
    } else {
        biquad_.set_cutoff(cutoff);
    }
}

void BlockFilter::set_cutoff_as(const BlockFilter& twin, double cutoff)
{
    if (native_ || twin.native_) {
        set_cutoff(cutoff);
    } else {
        biquad_.set_cutoff_as(twin.biquad_, cutoff);
    }
}

void BlockFilter::set_detector_low_cut(double cutoff)
{
    if (native_) {
        native_->set_cutoff(cutoff);
    } else {
        biquad_.set_detector_low_cut(cutoff);
    }
}

void BlockFilter::set_q_and_update(double q)
{
    if (!native_) {
        biquad_.set_q(q);
        biquad_.update_coefficients();
    }
}

void BlockFilter::set_sample_rate(double sample_rate)
{
    if (native_) {
        native_->set_sample_rate(sample_rate);
    } else {
        biquad_.set_sample_rate(sample_rate);
    }
}

void BlockFilter::reset()
{
    if (native_) {
        native_->reset();
    } else {
        biquad_.reset();
    }
}

} // namespace larkspur
