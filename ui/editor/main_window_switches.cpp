// The window's five switches: their captions, what they show, their
// host-change marks and the handlers that store a requested state and report it.
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"

namespace larkspur::ui {

namespace {

void bind_switch(MainWindow& w, ToggleSwitch& s, const char* caption, Property<bool>& value,
                 Property<bool>& automated, const char* id) {
    s.label.text.set(SharedText(caption));
    s.checked.set_binding([&value] { return value.get(); });
    s.highlight.set_binding([&automated] { return automated.get(); });
    s.toggled.set_handler([&w, &value, id](bool on) {
        value.set(on);
        w.param_toggled.call(SharedText(id), 0, on);
    });
}

} // namespace

void bind_switches(MainWindow& w) {
    MainWindowItems& v = w.view;
    bind_switch(w, v.listen_switch, "LISTEN", w.sidechain_listen, w.sidechain_listen_automated,
                "sidechain_listen");
    bind_switch(w, v.ping_pong_switch, "PING PONG", w.ping_pong, w.ping_pong_automated, "ping_pong");
    bind_switch(w, v.reverse_switch, "REVERSE", w.reverse, w.reverse_automated, "reverse");
    bind_switch(w, v.gate_switch, "GATE", w.gate, w.gate_automated, "gate");
    bind_switch(w, v.pan_sync_switch, "PAN SYNC", w.pan_sync, w.pan_sync_automated, "pan_sync");
}

} // namespace larkspur::ui
