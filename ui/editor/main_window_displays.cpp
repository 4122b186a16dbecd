// The window's displays: what the gain-reduction meter, the echo panel and
// the pan LFO and envelope drawings read from the window.
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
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
}

} // namespace larkspur::ui
