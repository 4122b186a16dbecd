// The window's displays: what the gain-reduction meter, the echo panel and
// the pan LFO and envelope drawings read from the window.
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"

namespace larkspur::ui {

void bind_displays(MainWindow& w) {
    MainWindowItems& v = w.view;
    v.gain_reduction_meter.gain_reduction.set_binding([&w] { return w.gain_reduction.get(); });
    v.gain_reduction_meter.status_text.set_binding([&w] { return w.sidechain_status.get(); });
}

} // namespace larkspur::ui
