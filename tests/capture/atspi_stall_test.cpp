// Whether a browser window is private, asked over a real D-Bus connection of
// a browser that is slow to answer. A private dbus-daemon started here stands
// for both the session bus and the accessibility bus, and a thread of this
// test answers on it as a Chromium-family browser whose window in front is
// an incognito one: its frame alone says so. The desktop is scripted; only
// the bus is real.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "capture/foreground.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/linux/atspi_automation.hpp"
#include "support/x_display.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;

constexpr WindowId kWindow = 0x500002;
constexpr const char* kTitle = "Bank statement - Chromium";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr WindowRect kInFront{0, 0, 1280, 1024};

struct Frame {
    std::string name;
    std::optional<WindowRect> place;  // nothing: its place cannot be read
};

// The browser on the bus: "/app" is its root, "/f<i>" its frames.
class SlowBrowser {
  public:
    std::atomic<bool> stopped{false};       // answers nothing, as a stopped process
    std::atomic<bool> slow_list{false};     // lists its frames after 200 ms
    std::atomic<bool> hidden_place{false};  // the incognito frame's place is unreadable

    SlowBrowser(std::string address, std::vector<Frame> frames)
        : address_(std::move(address)), frames_(std::move(frames)) {
        DBusError error;
        dbus_error_init(&error);
        c_ = dbus_connection_open_private(address_.c_str(), &error);
        if (c_ && !dbus_bus_register(c_, &error)) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
            c_ = nullptr;
        }
        for (const char* name : {"org.a11y.Bus", "org.a11y.atspi.Registry"}) {
            if (c_) dbus_bus_request_name(c_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
            dbus_error_free(&error);
        }
        dbus_error_free(&error);
        if (c_) thread_ = std::thread([this] { serve(); });
    }
    ~SlowBrowser() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (c_) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }
    bool ready() const { return c_ != nullptr; }

  private:
    void serve() {
        while (!stop_) {
            if (!dbus_connection_read_write(c_, 20)) return;
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer(m);
                dbus_message_unref(m);
            }
        }
    }

    void append_nodes(DBusMessage* reply, const std::vector<std::string>& paths) {
        DBusMessageIter it, array, pair;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &array);
        const char* self = dbus_bus_get_unique_name(c_);
        for (const std::string& path : paths) {
            const char* p = path.c_str();
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pair);
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &self);
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_OBJECT_PATH, &p);
            dbus_message_iter_close_container(&array, &pair);
        }
        dbus_message_iter_close_container(&it, &array);
    }

    static void append_variant(DBusMessage* reply, int type, const char* signature,
                               const void* value) {
        DBusMessageIter it, variant;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &variant);
        dbus_message_iter_append_basic(&variant, type, value);
        dbus_message_iter_close_container(&it, &variant);
    }

    static std::string_view asked_property(DBusMessage* m) {
        const char* iface = nullptr;
        const char* property = nullptr;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING,
                                   &property, DBUS_TYPE_INVALID)) {
            return {};
        }
        return property;
    }

    // The frame a path names, or -1.
    int frame_of(std::string_view path) const {
        if (!path.starts_with("/f")) return -1;
        int i = std::atoi(std::string(path.substr(2)).c_str());
        return i >= 0 && i < static_cast<int>(frames_.size()) ? i : -1;
    }

    void answer(DBusMessage* m) {
        std::string_view method = dbus_message_get_member(m);
        std::string_view path = dbus_message_get_path(m);
        DBusMessage* reply = dbus_message_new_method_return(m);
        int frame = frame_of(path);
        // The bus's registry, served here too, still answers.
        if (stopped && (path == "/app" || frame >= 0)) return;
        bool ok = true;
        if (method == "GetAddress") {
            const char* a = address_.c_str();
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
        } else if (path == "/org/a11y/bus" && method == "Get") {
            dbus_bool_t on = TRUE;  // a screen reader is running already
            append_variant(reply, DBUS_TYPE_BOOLEAN, "b", &on);
        } else if (path == kRootPath && method == "GetChildren") {
            append_nodes(reply, {"/app"});
        } else if (path == "/app" && method == "GetChildren") {
            if (slow_list) std::this_thread::sleep_for(200ms);
            std::vector<std::string> paths;
            for (size_t i = 0; i < frames_.size(); ++i) paths.push_back("/f" + std::to_string(i));
            append_nodes(reply, paths);
        } else if (method == "Get" && asked_property(m) == "ChildCount") {
            dbus_int32_t count = path == "/app" ? static_cast<dbus_int32_t>(frames_.size()) : 0;
            append_variant(reply, DBUS_TYPE_INT32, "i", &count);
        } else if (frame >= 0 && method == "Get" && asked_property(m) == "Name") {
            const char* name = frames_[static_cast<size_t>(frame)].name.c_str();
            append_variant(reply, DBUS_TYPE_STRING, "s", &name);
        } else if (frame >= 0 && method == "GetExtents") {
            const std::optional<WindowRect>& place = frames_[static_cast<size_t>(frame)].place;
            bool incognito = frames_[static_cast<size_t>(frame)].name.ends_with("(Incognito)");
            ok = place && !(hidden_place && incognito);
            if (ok) {
                dbus_int32_t v[4] = {place->x, place->y, static_cast<dbus_int32_t>(place->width),
                                     static_cast<dbus_int32_t>(place->height)};
                DBusMessageIter it, box;
                dbus_message_iter_init_append(reply, &it);
                dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &box);
                for (dbus_int32_t& value : v) {
                    dbus_message_iter_append_basic(&box, DBUS_TYPE_INT32, &value);
                }
                dbus_message_iter_close_container(&it, &box);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            dbus_message_unref(reply);
            reply = dbus_message_new_error(m, DBUS_ERROR_FAILED, "not served here");
        }
        dbus_connection_send(c_, reply, nullptr);
        dbus_connection_flush(c_);
        dbus_message_unref(reply);
    }

    std::string address_;
    std::vector<Frame> frames_;
    DBusConnection* c_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(AtspiStall, AnIncognitoWindowStaysPrivateWhenTheBrowserIsSlow) {
    struct Case {
        const char* what;
        std::atomic<bool> SlowBrowser::*fault;
        // An ordinary window of the same title beside it, in the same place
        // (both maximised).
        bool ordinary_beside = false;
    };
    const Case cases[] = {
        {"stopped during the first sample", &SlowBrowser::stopped},
        {"its frame list comes after 200 ms", &SlowBrowser::slow_list},
        {"the incognito frame's place cannot be read", &SlowBrowser::hidden_place, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testing::ChildProcess> daemon = testing::ChildProcess::start(
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon) << "no dbus-daemon";
        std::optional<std::string> address = daemon->read_line(10s);
        ASSERT_TRUE(address && !address->empty()) << "no bus address";
        std::vector<Frame> frames = {{std::string(kTitle) + " (Incognito)", kInFront}};
        if (c.ordinary_beside) frames.insert(frames.begin(), {kTitle, kInFront});
        SlowBrowser browser(*address, frames);
        ASSERT_TRUE(browser.ready());

        FakeDesktop desktop;
        auto pid = static_cast<uint32_t>(::getpid());
        desktop.foreground = kWindow;
        desktop.windows[kWindow] = FakeWindow{utf8_to_utf16(kTitle), pid, true};
        desktop.rects[kWindow] = kInFront;
        desktop.processes[pid] = u"/usr/lib/chromium/chromium";
        AtspiAutomation automation(make_dbus_atspi_bus(*address), desktop);
        ASSERT_TRUE(automation.create());
        auto shell = make_shell_windows();
        LocationLookup lookup(automation, *shell);
        IconQueue icons;

        browser.*c.fault = true;
        for (int sample = 0; sample < 3; ++sample) {
            if (sample == 1) browser.*c.fault = false;
            std::optional<ForegroundSample> s = sample_foreground(desktop, lookup, icons, sample);
            ASSERT_TRUE(s) << sample;
            EXPECT_TRUE(s->is_private) << sample;
            EXPECT_EQ(s->title, "") << sample;
            EXPECT_EQ(s->location, std::nullopt) << sample;
        }
    }
}

}  // namespace
}  // namespace tidemark
