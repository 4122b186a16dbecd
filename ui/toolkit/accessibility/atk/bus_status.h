// Whether an accessibility client wants this program's tree: the session
// bus's accessibility status (IsEnabled, ScreenReaderEnabled), read and then
// followed through its change signal, all asynchronously on the GLib main
// context that the UI thread pumps. Without a session bus address nothing is
// connected at all (and no bus is started on our behalf).
#pragma once

#include <gio/gio.h>

#include <functional>

namespace larkspur::ui::atk {

class BusStatus {
public:
    // `on_enabled` runs once, on the pumping thread, when a client is on.
    explicit BusStatus(std::function<void()> on_enabled);
    ~BusStatus();
    BusStatus(const BusStatus&) = delete;
    BusStatus& operator=(const BusStatus&) = delete;

    // Whether there is a session bus to ask.
    static bool session_bus_configured();

private:
    static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
    static void on_properties(GObject* source, GAsyncResult* result, gpointer self);
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
    void take(GVariant* dict);

    std::function<void()> on_enabled_;
    GCancellable* cancel_;
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
    bool fired_ = false;
};

} // namespace larkspur::ui::atk
