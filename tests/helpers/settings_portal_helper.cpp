// A stand-in for the desktop's settings portal on the session bus that
// DBUS_SESSION_BUS_ADDRESS names: it owns org.freedesktop.portal.Desktop,
// answers Read and ReadOne for org.freedesktop.appearance color-scheme with
// the scheme given as its argument (printing "asked N" for each), prints
// "ready" once it owns the name, and for each number read on its input
// line by line takes that scheme and announces it with SettingChanged
// (printing "sent N"). "flood N" announces N schemes as fast as the bus
// takes them, 1 and 2 in turn, takes the last one, then gives up the name
// and takes it again, so that a watcher asks it anew (printing "flooded
// N"). Ends at the end of its input.
//
// Started as "impostor N", it owns nothing: it sends SettingChanged with
// scheme N straight to every other connection on the bus, waits until the
// bus has passed them on, prints "sent to K" and ends.
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Appends `scheme` as a variant, inside `wraps` more variants.
void append_scheme(DBusMessageIter* it, uint32_t scheme, int wraps) {
    DBusMessageIter variant;
    if (wraps > 0) {
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "v", &variant);
        append_scheme(&variant, scheme, wraps - 1);
    } else {
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "u", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &scheme);
    }
    dbus_message_iter_close_container(it, &variant);
}

void answer(DBusConnection* c, DBusMessage* call, uint32_t scheme) {
    const bool read = dbus_message_is_method_call(call, kSettings, "Read");
    const bool read_one = dbus_message_is_method_call(call, kSettings, "ReadOne");
    if (!read && !read_one) return;
    const char* space = nullptr;
    const char* key = nullptr;
    DBusMessage* reply = nullptr;
    if (dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &space, DBUS_TYPE_STRING, &key,
                              DBUS_TYPE_INVALID) &&
        std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
        reply = dbus_message_new_method_return(call);
        DBusMessageIter it;
        dbus_message_iter_init_append(reply, &it);
        // Read wraps the value in one variant more, as the portal does.
        append_scheme(&it, scheme, read ? 1 : 0);
    } else {
        reply = dbus_message_new_error(call, "org.freedesktop.portal.Error.NotFound",
                                       "Requested setting not found");
    }
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
}

void announce(DBusConnection* c, uint32_t scheme, const char* to = nullptr) {
    DBusMessage* signal = dbus_message_new_signal(kPath, kSettings, "SettingChanged");
    if (to) dbus_message_set_destination(signal, to);
    DBusMessageIter it;
    dbus_message_iter_init_append(signal, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &kAppearance);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &kColorScheme);
    append_scheme(&it, scheme, 0);
    dbus_connection_send(c, signal, nullptr);
    dbus_connection_flush(c);
    dbus_message_unref(signal);
}

// Sends `scheme` to every connection but this one; answers how many.
int impersonate(DBusConnection* c, uint32_t scheme) {
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, "ListNames");
    DBusMessage* names = dbus_connection_send_with_reply_and_block(c, call, 5000, nullptr);
    dbus_message_unref(call);
    if (!names) return -1;
    char** list = nullptr;
    int count = 0, sent = 0;
    if (dbus_message_get_args(names, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list, &count,
                              DBUS_TYPE_INVALID)) {
        for (int i = 0; i < count; ++i) {
            if (list[i][0] != ':' || std::strcmp(list[i], dbus_bus_get_unique_name(c)) == 0)
                continue;
            announce(c, scheme, list[i]);
            ++sent;
        }
        dbus_free_string_array(list);
    }
    dbus_message_unref(names);
    // The bus answers in order: once it has answered this, it has passed
    // the signals on.
    DBusError error;
    dbus_error_init(&error);
    char* id = dbus_bus_get_id(c, &error);
    dbus_free(id);
    dbus_error_free(&error);
    return sent;
}

bool take_name(DBusConnection* c, DBusError* error) {
    return dbus_bus_request_name(c, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                 error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

}  // namespace

int main(int argc, char** argv) {
    const bool impostor = argc > 2 && std::strcmp(argv[1], "impostor") == 0;
    const char* first = impostor ? argv[2] : argc > 1 ? argv[1] : "0";
    uint32_t scheme = static_cast<uint32_t>(std::strtoul(first, nullptr, 10));
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (c && impostor) {
        std::printf("sent to %d\n", impersonate(c, scheme));
        return 0;
    }
    if (!c || !take_name(c, &error)) {
        std::fprintf(stderr, "settings_portal_helper: %s\n",
                     error.message ? error.message : "the name is taken");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    for (;;) {
        int fd = -1;
        dbus_connection_get_unix_fd(c, &fd);
        pollfd fds[] = {{0, POLLIN, 0}, {fd, POLLIN, 0}};
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                answer(c, m, scheme);
                std::printf("asked %u\n", scheme);
                std::fflush(stdout);
            }
            dbus_message_unref(m);
        }
        dbus_connection_flush(c);
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0 && !dbus_connection_read_write(c, 0)) return 1;
        if (fds[0].revents == 0) continue;
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        line.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            if (line.starts_with("flood ")) {
                const unsigned long n = std::strtoul(line.c_str() + 6, nullptr, 10);
                for (unsigned long i = 1; i <= n; ++i) {
                    scheme = i % 2 ? 1 : 2;
                    announce(c, scheme);
                }
                dbus_bus_release_name(c, "org.freedesktop.portal.Desktop", nullptr);
                if (!take_name(c, &error)) return 1;
                std::printf("flooded %lu\n", n);
                std::fflush(stdout);
                continue;
            }
            scheme = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
            announce(c, scheme);
            std::printf("sent %u\n", scheme);
            std::fflush(stdout);
        }
    }
}
