// The window's displays: what the gain-reduction meter, the echo panel and
// the pan LFO and envelope drawings read from the window.
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
#include "ui/editor/editor_palette.h"
#include "ui/editor/knobs/knob_value_format.h"

namespace larkspur::ui {

void bind_displays(MainWindow& w) {
    MainWindowItems& v = w.view;
    v.gain_reduction_meter.gain_reduction.set_binding([&w] { return w.gain_reduction.get(); });
    v.gain_reduction_meter.status_text.set_binding([&w] { return w.sidechain_status.get(); });

    // The echo panel: the TIME knob's whole read-out as its time.
    v.echo_panel.feedback.set_binding([&w] { return w.feedback.get(); });
    v.echo_panel.ping_pong.set_binding([&w] { return w.ping_pong.get(); });
    v.echo_panel.reverse.set_binding([&w] { return w.reverse.get(); });
    v.echo_panel.time.set_binding([&w] {
        knobs::KnobSyncState state;
        state.sync = w.sync.get();
        state.syncopated = w.syncopated.get();
        state.division_text = w.division_text.get();
        return knobs::echo_time_text(w.time.get(), state);
    });

    // The pan LFO: the wave and the RATE knob's whole read-out.
    v.pan_lfo_display.wave_index.set_binding([&w] { return w.pan_wave.get(); });
    v.pan_lfo_display.rate_text.set_binding([&w] {
        knobs::KnobSyncState state;
        state.pan_sync = w.pan_sync.get();
        state.pan_division_text = w.pan_division_text.get();
        return knobs::pan_rate_text(w.pan_rate.get(), state);
    });
    // The envelopes, cyan and violet, following their knobs' values.
    auto bind_envelope = [](EnvelopeDisplay& d, Color colour, Property<float>& a, Property<float>& dc,
                            Property<float>& s, Property<float>& r) {
        d.curve_colour.set(colour);
        d.attack.set_binding([&a] { return a.get(); });
        d.decay.set_binding([&dc] { return dc.get(); });
        d.sustain.set_binding([&s] { return s.get(); });
        d.release.set_binding([&r] { return r.get(); });
    };
    bind_envelope(v.vol_env_display, palette::accent_cyan, w.vol_attack, w.vol_decay, w.vol_sustain,
                  w.vol_release);
    bind_envelope(v.filter_env_display, palette::accent_violet, w.filter_attack, w.filter_decay,
                  w.filter_sustain, w.filter_release);
}

} // namespace larkspur::ui
