/*
 * Turns normalised knob values into the texts that the editor shows. knob_readout chooses by the
 * format's sync rule: a division label while the tempo flag is set, otherwise the number from
 * knob_number_text with its suffix. The echo and pan texts find their format by id and take the
 * same path.
 */
#include "ui/editor/knobs/knob_value_format.h"

#include <cmath>
#include <string>

namespace larkspur::ui::knobs {

namespace {

SharedText join(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return SharedText(std::move(s));
}

// The index comes from KNOB_ORDER, so both tables must keep the same order. An unknown id falls
// back to entry 0, time.
const KnobValueFormat& format_of(std::string_view id) {
    return KNOB_VALUE_FORMATS[static_cast<std::size_t>(knob_index(id).value_or(0))];
}

} // namespace

SharedText KnobReadout::full() const {
    return unit.empty() ? value_text : join(value_text.view(), unit.view());
}

SharedText knob_number_text(const KnobValueFormat& f, float v) {
    // For filter_depth, 0.49 gives 29.4, which rounds to 29 and divides to 2.9.
    const double x = std::round((f.scale * static_cast<double>(v) + f.offset) * f.pre_round) / f.post_round;
    return SharedText::from_float(x);
}

KnobReadout knob_readout(const KnobValueFormat& f, float v, const KnobSyncState& state) {
    switch (f.sync) {
    case KnobSyncRule::delay_sync:
        if (state.sync) {
            SharedText text =
                state.syncopated ? join(state.division_text.view(), SYNCOPATED_MARK) : state.division_text;
            return {text, SharedText(), KNOB_SYNCED_OPACITY};
        }
        return {knob_number_text(f, v), SharedText(f.suffix), 1};
    case KnobSyncRule::pan_sync:
        if (state.pan_sync) return {state.pan_division_text, SharedText(), KNOB_SYNCED_OPACITY};
        return {knob_number_text(f, v), SharedText(f.suffix), 1};
    case KnobSyncRule::none: break;
    }
    // The suffix is already in the text, so unit stays empty and full() adds nothing.
    return {join(knob_number_text(f, v).view(), f.suffix), SharedText(), 1};
}

SharedText echo_time_text(float time, const KnobSyncState& state) {
    return knob_readout(format_of("time"), time, state).full();
}

SharedText pan_rate_text(float pan_rate, const KnobSyncState& state) {
    return knob_readout(format_of("pan_rate"), pan_rate, state).full();
}

SharedText bpm_text(float bpm) {
    return join("BPM ", SharedText::from_float(std::round(200.0 * static_cast<double>(bpm) + 40.0)).view());
}

} // namespace larkspur::ui::knobs
