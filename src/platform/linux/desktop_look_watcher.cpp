// Follows the desktop's look on a thread of its own: the settings portal
// on the session bus (asked once, then its SettingChanged signal), the
// XSETTINGS owner window's property (read again when it changes or a new
// settings daemon takes over), and the two settings files (read again when
// their folders announce a change). The thread waits on the bus's and the
// display's connections, the files' inotify descriptor and a wake-up pipe;
// nothing it does ever runs on the caller's threads.
//
// Whoever owns the portal's name, or a settings window, or can write the
// config folder, can announce changes as fast as the machine allows: each
// announcement only notes what changed, and the reading, the working out
// and the telling happen at most once every kLookChangeGap, with what is
// latest then.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/latest_throttle.hpp"
#include "platform/desktop_look.hpp"
#include "platform/linux/look_files_watch.hpp"
#include "platform/linux/look_sources.hpp"
#include "platform/linux/session_bus.hpp"

namespace tidemark {

namespace {

// A portal that is running answers in milliseconds; one being started by
// the bus may take this long.
constexpr int kPortalLimitMs = 1000;
// No message the portal sends us comes near this size.
constexpr long kMaxPortalMessageBytes = 64 << 10;
constexpr long kMaxPortalPendingBytes = 1 << 20;
// The library reads a few kilobytes at a time: this many pieces is a few
// megabytes, far more than a real portal ever sends at once.
constexpr int kMaxPortalPiecesPerTake = 2048;
// How often announcements are taken in while a change waits out its gap.
constexpr std::chrono::milliseconds kBatchEvery{10};

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The scheme in a value, through the variants the portal wraps it in; only
// the three values the setting has.
std::optional<uint32_t> scheme_value(DBusMessageIter it) {
    for (int depth = 0; depth < 3 && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT;
         ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
    }
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return std::nullopt;
    uint32_t value = 0;
    dbus_message_iter_get_basic(&it, &value);
    if (value > 2) return std::nullopt;
    return value;
}

// The settings portal's colour scheme, asked once and then followed (and
// asked again whenever the portal itself starts anew).
class PortalScheme {
  public:
    explicit PortalScheme(const std::string& address) {
        if (address.empty() || !(bus_ = open_bus(address))) return;
        dbus_connection_set_max_message_size(bus_, kMaxPortalMessageBytes);
        dbus_connection_set_max_received_size(bus_, kMaxPortalPendingBytes);
        // The portal's announcements, and its coming and going: one that a
        // desktop starts late, or starts again, is asked once it is there.
        const std::string rules[] = {
            std::string("type='signal',sender='") + kPortal + "',interface='" + kSettings +
                "',member='SettingChanged',path='" + kPortalPath + "',arg0='" + kAppearance +
                "',arg1='" + kColorScheme + "'",
            std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" +
                DBUS_INTERFACE_DBUS + "',member='NameOwnerChanged',arg0='" + kPortal + "'",
        };
        DBusError error;
        dbus_error_init(&error);
        for (const std::string& rule : rules) {
            if (!dbus_error_is_set(&error)) dbus_bus_add_match(bus_, rule.c_str(), &error);
        }
        if (dbus_error_is_set(&error)) close_connection(bus_);
        dbus_error_free(&error);
    }
    ~PortalScheme() { close_connection(bus_); }
    PortalScheme(const PortalScheme&) = delete;
    PortalScheme& operator=(const PortalScheme&) = delete;

    int fd() const {
        int fd = -1;
        if (!bus_ || !dbus_connection_get_unix_fd(bus_, &fd)) return -1;
        return fd;
    }

    // The scheme the portal states now; nothing without a portal or an
    // answer in time.
    std::optional<uint32_t> read() {
        if (!bus_) return std::nullopt;
        DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kSettings, "Read");
        if (!call) return std::nullopt;
        const char* space = kAppearance;
        const char* key = kColorScheme;
        std::optional<uint32_t> scheme;
        if (dbus_message_append_args(call, DBUS_TYPE_STRING, &space, DBUS_TYPE_STRING, &key,
                                     DBUS_TYPE_INVALID)) {
            DBusError error;
            dbus_error_init(&error);
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(bus_, call, kPortalLimitMs, &error);
            dbus_error_free(&error);
            DBusMessageIter it;
            if (reply && dbus_message_iter_init(reply, &it)) {
                scheme = scheme_value(it);
                if (const char* sender = dbus_message_get_sender(reply)) owner_ = sender;
            }
            if (reply) dbus_message_unref(reply);
        }
        dbus_message_unref(call);
        return scheme;
    }

    // Takes in what has arrived; true when the scheme may have changed,
    // which is then in `scheme`, or is to be asked for with `settle` (a new
    // portal came). Only the portal's present owner is heard: a signal sent
    // straight to this connection by anyone else is not.
    bool take(std::optional<uint32_t>& scheme) {
        bool changed = false;
        // Everything that has come, in the small pieces the library reads
        // at a time; bounded, so that a bus that never stops sending still
        // leaves time to tell the look.
        bool more = true;
        for (int piece = 0; bus_ && more && piece < kMaxPortalPiecesPerTake; ++piece) {
            if (!dbus_connection_read_write(bus_, 0)) {
                close_connection(bus_);
                break;
            }
            more = false;
            while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
                more = true;
                changed |= take_one(m, scheme);
                dbus_message_unref(m);
            }
        }
        return changed;
    }

    // Asks a portal that came since the last `take` for its scheme.
    void settle(std::optional<uint32_t>& scheme) {
        if (!ask_) return;
        ask_ = false;
        scheme = read();
    }

  private:
    bool take_one(DBusMessage* m, std::optional<uint32_t>& scheme) {
        const char* from = dbus_message_get_sender(m);
        const std::string_view sender = from ? from : "";
        DBusMessageIter it;
        const char* first = nullptr;
        const char* second = nullptr;
        const char* third = nullptr;
        if (dbus_message_is_signal(m, kSettings, "SettingChanged") && !owner_.empty() &&
            sender == owner_ && dbus_message_iter_init(m, &it) && next_string(it, first) &&
            next_string(it, second) && std::string_view(first) == kAppearance &&
            std::string_view(second) == kColorScheme) {
            scheme = scheme_value(it);
            return true;
        }
        if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
            sender == DBUS_SERVICE_DBUS &&
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second,
                                  DBUS_TYPE_STRING, &third, DBUS_TYPE_INVALID) &&
            std::string_view(first) == kPortal) {
            owner_ = third;
            scheme = std::nullopt;
            ask_ = !owner_.empty();
            return true;
        }
        return false;
    }

    static bool next_string(DBusMessageIter& it, const char*& out) {
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return false;
        dbus_message_iter_get_basic(&it, &out);
        return dbus_message_iter_next(&it);
    }

    DBusConnection* bus_ = nullptr;
    std::string owner_;  // the portal's unique name on the bus, once known
    bool ask_ = false;   // a new owner is still to be asked
};

// The XSETTINGS of the default screen, read from the settings daemon's
// window and followed through its property changes and the selection's
// changes of owner.
class XSettingsSource {
  public:
    XSettingsSource() {
        int screen_number = 0;
        conn_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(conn_)) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
        if (!screens.rem) return;
        root_ = screens.data->root;
        selection_ = atom(("_XSETTINGS_S" + std::to_string(screen_number)).c_str());
        settings_ = atom("_XSETTINGS_SETTINGS");
        manager_ = atom("MANAGER");
        // A new settings daemon announces itself to the root window.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        find_owner();
    }
    ~XSettingsSource() {
        if (conn_) xcb_disconnect(conn_);
    }
    XSettingsSource(const XSettingsSource&) = delete;
    XSettingsSource& operator=(const XSettingsSource&) = delete;

    int fd() const { return conn_ ? xcb_get_file_descriptor(conn_) : -1; }

    // The settings as the owner window holds them now; nothing without an
    // owner, or when the property is refused (too large, not the format).
    std::optional<XSettings> read() {
        if (conn_ && find_) find_owner();
        if (!conn_ || owner_ == XCB_NONE) return std::nullopt;
        // One word more than the bound: a property that still has bytes
        // after it is too large, whatever it says it holds.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn_,
            xcb_get_property(conn_, 0, owner_, settings_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             kMaxXSettingsBytes / 4),
            nullptr);
        if (!reply) return std::nullopt;
        std::optional<XSettings> out;
        if (reply->format == 8 && reply->bytes_after == 0) {
            auto parsed = parse_xsettings(
                std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                                 static_cast<size_t>(xcb_get_property_value_length(reply))));
            if (parsed) out = std::move(*parsed);
        }
        std::free(reply);
        return out;
    }

    // Takes in the display's events; true when the settings may have
    // changed.
    bool take() {
        if (!conn_) return false;
        bool changed = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            switch (e->response_type & 0x7f) {
                case XCB_PROPERTY_NOTIFY: {
                    auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    changed |= p->window == owner_ && p->atom == settings_;
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == owner_) {
                        find_ = true;
                        changed = true;
                    }
                    break;
                case XCB_CLIENT_MESSAGE: {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->window == root_ && m->type == manager_ && m->format == 32 &&
                        m->data.data32[1] == selection_) {
                        find_ = true;
                        changed = true;
                    }
                    break;
                }
                default:
                    break;
            }
            std::free(e);
        }
        if (xcb_connection_has_error(conn_)) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
            owner_ = XCB_NONE;
            return true;
        }
        return changed;
    }

  private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    void find_owner() {
        find_ = false;
        owner_ = XCB_NONE;
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            conn_, xcb_get_selection_owner(conn_, selection_), nullptr);
        if (reply) owner_ = reply->owner;
        std::free(reply);
        if (owner_ == XCB_NONE) return;
        // Its property changes, and its end, which leaves the selection
        // without an owner until the next daemon announces itself.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_change_window_attributes_checked(conn_, owner_, XCB_CW_EVENT_MASK, &mask));
        if (error) owner_ = XCB_NONE;
        std::free(error);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE, owner_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE, settings_ = XCB_ATOM_NONE, manager_ = XCB_ATOM_NONE;
    bool find_ = false;  // the selection's owner is to be looked up again
};

class LinuxDesktopLookWatcher final : public DesktopLookWatcher {
  public:
    explicit LinuxDesktopLookWatcher(std::function<void(const DesktopLook&)> changed)
        : changed_(std::move(changed)), config_home_(config_home_from_environment()) {
        LookSources files;
        read_look_files(files, config_home_);
        look_ = look_from(files);
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        thread_ = std::thread([this] { run(); });
    }
    ~LinuxDesktopLookWatcher() override {
        if (thread_.joinable()) {
            const char stop = 1;
            while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        for (int fd : wake_) {
            if (fd >= 0) ::close(fd);
        }
    }

    DesktopLook current() const override {
        std::lock_guard lock(mutex_);
        return look_;
    }

    bool wait_settled(std::chrono::milliseconds limit) override {
        std::unique_lock lock(mutex_);
        return settled_changed_.wait_for(lock, limit, [this] { return settled_; });
    }

  private:
    void run() {
        using Clock = std::chrono::steady_clock;
        PortalScheme portal(session_bus_address());
        XSettingsSource xsettings;
        LookFilesWatch files(config_home_);
        LookSources sources;
        files.rearm();
        sources.portal_scheme = portal.read();
        sources.xsettings = xsettings.read();
        read_look_files(sources, config_home_);
        publish(sources);
        {
            std::lock_guard lock(mutex_);
            settled_ = true;
        }
        settled_changed_.notify_all();
        // What is throttled is the count of announcements taken in: a new
        // count is something to read, once the gap allows.
        uint64_t announced = 0;
        LatestThrottle<uint64_t> throttle(kLookChangeGap, announced);
        bool xsettings_stale = false, files_stale = false;
        for (;;) {
            if (portal.take(sources.portal_scheme)) ++announced;
            if (xsettings.take()) {
                xsettings_stale = true;
                ++announced;
            }
            if (files.take()) {
                files_stale = true;
                ++announced;
            }
            throttle.offer(announced);
            const Clock::time_point now = Clock::now();
            if (throttle.take(now)) {
                portal.settle(sources.portal_scheme);
                if (xsettings_stale) sources.xsettings = xsettings.read();
                if (files_stale) {
                    files.rearm();
                    read_look_files(sources, config_home_);
                }
                xsettings_stale = files_stale = false;
                publish(sources);
                // Events that came in while reading are taken before waiting.
                continue;
            }
            // Within the gap after a change, what comes is taken in by the
            // batch, every few milliseconds, not one announcement at a time
            // as it comes: a storm then costs a few wake-ups a gap, not one
            // an announcement, and nothing piles up unread.
            pollfd fds[] = {{wake_[0], POLLIN, 0},
                            {portal.fd(), POLLIN, 0},
                            {xsettings.fd(), POLLIN, 0},
                            {files.fd(), POLLIN, 0}};
            int wait_ms = -1;
            nfds_t count = 4;
            if (const auto due = throttle.due()) {
                wait_ms = static_cast<int>(
                    std::min(std::chrono::ceil<std::chrono::milliseconds>(*due - now), kBatchEvery)
                        .count());
                count = 1;
            }
            if (::poll(fds, count, wait_ms) < 0 && errno != EINTR) return;
            if (fds[0].revents != 0) return;
        }
    }

    void publish(const LookSources& sources) {
        const DesktopLook look = look_from(sources);
        {
            std::lock_guard lock(mutex_);
            if (look == look_) return;
            look_ = look;
        }
        if (changed_) changed_(look);
    }

    const std::function<void(const DesktopLook&)> changed_;
    const std::filesystem::path config_home_;
    mutable std::mutex mutex_;
    std::condition_variable settled_changed_;
    bool settled_ = false;
    DesktopLook look_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DesktopLookWatcher> watch_desktop_look(
    std::function<void(const DesktopLook&)> changed) {
    return std::make_unique<LinuxDesktopLookWatcher>(std::move(changed));
}

}  // namespace tidemark
