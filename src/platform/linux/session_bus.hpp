// Private libdbus connections to the session bus: never run by a main loop,
// so no other part of the process (a window's event loop included) sees or
// dispatches their messages.
//
// A connection has one owner thread.
#pragma once

#include <dbus/dbus.h>

#include <string>

namespace tidemark {

// The session bus this process belongs to; empty when there is none. No
// bus is ever started on the fly.
std::string session_bus_address();

// A registered private connection to `address`, or null.
DBusConnection* open_bus(const std::string& address);

// Closes and releases `c`, leaving it null; nothing for a null one.
void close_connection(DBusConnection*& c);

}  // namespace tidemark
