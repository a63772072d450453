#include "platform/linux/session_bus.hpp"

#include <cstdlib>
#include <filesystem>

namespace tidemark {

std::string session_bus_address() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        std::error_code ec;
        std::filesystem::path bus = std::filesystem::path(run) / "bus";
        if (std::filesystem::exists(bus, ec)) return "unix:path=" + bus.string();
    }
    return {};
}

DBusConnection* open_bus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    if (c) {
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        if (!dbus_bus_register(c, &error)) close_connection(c);
    }
    dbus_error_free(&error);
    return c;
}

void close_connection(DBusConnection*& c) {
    if (!c) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
}

}  // namespace tidemark
