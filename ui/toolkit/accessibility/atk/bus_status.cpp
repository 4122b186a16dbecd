/*
 * Watches the accessibility status on the session bus and runs one callback the first time it is
 * on. The constructor only starts the connection; on_bus() then subscribes to changes and asks for
 * the current values. Both the reply and later signals end in take(), which decides. These steps
 * are GLib callbacks, so they advance only while the main context is pumped.
 */
#include "ui/toolkit/accessibility/atk/bus_status.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace larkspur::ui::atk {
namespace {
constexpr const char* launcher_name = "org.a11y.Bus";
constexpr const char* launcher_path = "/org/a11y/bus";
constexpr const char* status_interface = "org.a11y.Status";
} // namespace

BusStatus::BusStatus(std::function<void()> on_enabled)
    : on_enabled_(std::move(on_enabled)), cancel_(g_cancellable_new()) {
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, &BusStatus::on_bus, this);
}

// Cancelling makes a pending request finish with an error, and its callback then returns without
// using self. The subscription must end while the connection is still held.
BusStatus::~BusStatus() {
    g_cancellable_cancel(cancel_);
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (bus_) g_object_unref(bus_);
    g_object_unref(cancel_);
}

// A non-empty address is enough by itself. Otherwise the socket file must exist, such as
// /run/user/1000/bus; a failed file check counts as no bus.
bool BusStatus::session_bus_configured() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    // The per-user bus socket that a login session provides.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

void BusStatus::on_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        // Cancelled (the watch is gone) or no bus: nothing to serve.
        g_error_free(error);
        return;
    }
    // A session bus that goes away must not take the program with it (a bus
    // connection's default is to raise SIGTERM then).
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // self is used only after success, since a cancelled request may call back when the object is
    // gone.
    auto* me = static_cast<BusStatus*>(self);
    me->bus_ = bus;
    // Subscribed before the values are requested, so that a change in between is not missed.
    me->subscription_ = g_dbus_connection_signal_subscribe(
        bus, launcher_name, "org.freedesktop.DBus.Properties", "PropertiesChanged", launcher_path,
        status_interface, G_DBUS_SIGNAL_FLAGS_NONE, &BusStatus::on_changed, me, nullptr);
    g_dbus_connection_call(bus, launcher_name, launcher_path, "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", status_interface), G_VARIANT_TYPE("(a{sv})"),
                           G_DBUS_CALL_FLAGS_NONE, -1, me->cancel_, &BusStatus::on_properties, me);
}

void BusStatus::on_properties(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // No accessibility bus launcher: a client that starts one later
        // announces itself through the change signal.
        g_error_free(error);
        return;
    }
    GVariant* dict = g_variant_get_child_value(reply, 0);
    static_cast<BusStatus*>(self)->take(dict);
    g_variant_unref(dict);
    g_variant_unref(reply);
}

void BusStatus::on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    // The signal carries the interface name, the changed properties and the invalidated names; the
    // second part has the values.
    GVariant* dict = g_variant_get_child_value(parameters, 1);
    static_cast<BusStatus*>(self)->take(dict);
    g_variant_unref(dict);
}

// A key that is absent or not a boolean counts as off, so a change listing only
// ScreenReaderEnabled as true still fires. Switching off later has no effect.
void BusStatus::take(GVariant* dict) {
    gboolean enabled = FALSE, reader = FALSE;
    g_variant_lookup(dict, "IsEnabled", "b", &enabled);
    g_variant_lookup(dict, "ScreenReaderEnabled", "b", &reader);
    if ((enabled || reader) && !fired_) {
        // Set before the call, so that a status arriving during the callback cannot run it again.
        fired_ = true;
        if (on_enabled_) on_enabled_();
    }
}

} // namespace larkspur::ui::atk
