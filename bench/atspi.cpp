// One 5-second tick's sample with a browser in front: the foreground window
// and the address in its bar, read over a real D-Bus connection. A private
// dbus-daemon started here stands for both the session bus and the
// accessibility bus, and a thread of this program answers on it the way
// Chromium does: its frame bears the window's title, a search in one
// question is answered with the wrong element, so the bar is found by
// walking the toolbar, past the web page, which is never entered.
// The desktop is scripted; only the bus is real.
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/x_display.hpp"
#include "base/text.hpp"
#include "capture/foreground.hpp"
#include "goals.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/linux/atspi_automation.hpp"

namespace {

using namespace tidemark;
using namespace std::chrono_literals;

constexpr WindowId kWindow = 0x400002;
constexpr const char* kTitle = "Invoice one - Chromium";
constexpr const char* kAddress = "127.0.0.1:8080/invoices/one";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// Roles as the bus numbers them.
constexpr uint32_t kFrame = 23, kPanel = 39, kPushButton = 43, kToolBar = 63, kEntry = 79,
                   kDocumentWeb = 95, kLink = 88;

struct Element {
    std::string name;
    uint32_t role;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<int> children;
};

// Chromium's window as it shows on the bus, flattened: element i has the
// path "/e<i>"; element 0 is the frame.
std::vector<Element> chromium_window() {
    std::vector<Element> e;
    auto add = [&](Element x) {
        e.push_back(std::move(x));
        return static_cast<int>(e.size() - 1);
    };
    int frame = add({kTitle, kFrame, {{"class", "BrowserFrame"}}, "", {}});
    int view = add({"", kPanel, {{"class", "BrowserView"}}, "", {}});
    e[frame].children = {view};
    int page = add({"Invoice one", kDocumentWeb, {}, "", {}});
    for (int i = 0; i < 200; ++i) {
        int line = add({"Line " + std::to_string(i), kLink, {}, "", {}});
        e[page].children.push_back(line);
    }
    int tabs = add({"", kPanel, {{"class", "TabStrip"}}, "", {}});
    for (const char* tab : {"Invoice one", "Inbox", "Calendar", "New Tab"}) {
        int button = add({tab, kPushButton, {{"class", "Tab"}}, "", {}});
        e[tabs].children.push_back(button);
    }
    int toolbar = add({"", kToolBar, {{"class", "ToolbarView"}}, "", {}});
    for (const char* button : {"Back", "Forward", "Reload", "Home"}) {
        int pushed = add({button, kPushButton, {{"class", "ToolbarButton"}}, "", {}});
        e[toolbar].children.push_back(pushed);
    }
    int location = add({"", kPanel, {{"class", "LocationBarView"}}, "", {}});
    int info = add({"View site information", kPushButton, {}, "", {}});
    int bar =
        add({"Address and search bar", kEntry, {{"class", "OmniboxViewViews"}}, kAddress, {}});
    int bookmark = add({"Bookmark this tab", kPushButton, {}, "", {}});
    e[location].children = {info, bar};
    e[toolbar].children.push_back(location);
    e[toolbar].children.push_back(bookmark);
    // The page comes first in tree order, as in Chromium.
    e[view].children = {page, tabs, toolbar};
    return e;
}

// A program serving Chromium's window on the bus, from a thread of its own.
class BrowserOnBus {
  public:
    explicit BrowserOnBus(std::string address)
        : address_(std::move(address)), elements_(chromium_window()) {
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
    ~BrowserOnBus() {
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
        while (!stop_ && dbus_connection_read_write(c_, 20)) {
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer(m);
                dbus_message_unref(m);
            }
        }
    }

    // The element a path names; kApp for the program's root, kRegistry for
    // the list of programs.
    static constexpr int kApp = -1, kRegistry = -2;
    std::optional<int> element(const char* path) const {
        std::string_view p(path);
        if (p == kRootPath) return kRegistry;
        if (p == "/app") return kApp;
        if (!p.starts_with("/e")) return std::nullopt;
        int i = std::atoi(path + 2);
        if (i < 0 || i >= static_cast<int>(elements_.size())) return std::nullopt;
        return i;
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

    void append_variant(DBusMessage* reply, int type, const char* signature, const void* value) {
        DBusMessageIter it, variant;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &variant);
        dbus_message_iter_append_basic(&variant, type, value);
        dbus_message_iter_close_container(&it, &variant);
    }

    std::vector<std::string> child_paths(int i) const {
        std::vector<std::string> paths;
        if (i == kRegistry) {
            paths.push_back("/app");
        } else if (i == kApp) {
            paths.push_back("/e0");
        } else {
            for (int child : elements_[i].children) paths.push_back("/e" + std::to_string(child));
        }
        return paths;
    }

    void answer(DBusMessage* m) {
        std::string_view method = dbus_message_get_member(m);
        const char* path = dbus_message_get_path(m);
        DBusMessage* reply = dbus_message_new_method_return(m);
        std::optional<int> at = element(path);
        bool ok = true;
        if (method == "GetAddress") {
            const char* a = address_.c_str();
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
        } else if (std::string_view(path) == "/org/a11y/bus" && method == "Get") {
            dbus_bool_t on = TRUE;  // a screen reader is running already
            append_variant(reply, DBUS_TYPE_BOOLEAN, "b", &on);
        } else if (!at) {
            ok = false;
        } else if (method == "GetChildren") {
            append_nodes(reply, child_paths(*at));
        } else if (method == "GetMatches") {
            // Chromium's answer to an attribute search: not what was asked.
            append_nodes(reply, {"/e1"});
        } else if (*at < 0) {
            ok = false;
        } else if (method == "Get") {
            const char* name = elements_[*at].name.c_str();
            append_variant(reply, DBUS_TYPE_STRING, "s", &name);
        } else if (method == "GetRole") {
            dbus_uint32_t role = elements_[*at].role;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID);
        } else if (method == "GetAttributes") {
            DBusMessageIter it, dict, entry;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{ss}", &dict);
            for (const auto& [key, value] : elements_[*at].attributes) {
                const char* k = key.c_str();
                const char* v = value.c_str();
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &k);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &v);
                dbus_message_iter_close_container(&dict, &entry);
            }
            dbus_message_iter_close_container(&it, &dict);
        } else if (method == "GetText") {
            const char* text = elements_[*at].text.c_str();
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        } else {
            ok = false;
        }
        if (!ok) {
            dbus_message_unref(reply);
            reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not served here");
        }
        dbus_connection_send(c_, reply, nullptr);
        dbus_connection_flush(c_);
        dbus_message_unref(reply);
    }

    std::string address_;
    std::vector<Element> elements_;
    DBusConnection* c_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One bus and one browser for the whole run, and a sampler on them as the
// tick thread holds one.
struct BusSession {
    std::optional<testing::ChildProcess> daemon;
    std::unique_ptr<BrowserOnBus> browser;
    FakeDesktop desktop;
    std::unique_ptr<UiAutomation> automation;
    std::unique_ptr<ShellWindows> shell = make_shell_windows();
    IconQueue icons;

    BusSession() {
        daemon = testing::ChildProcess::start(
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        if (!daemon) return;
        std::optional<std::string> address = daemon->read_line(10s);
        if (!address || address->empty()) return;
        browser = std::make_unique<BrowserOnBus>(*address);
        if (!browser->ready()) return;
        auto pid = static_cast<uint32_t>(::getpid());
        desktop.foreground = kWindow;
        desktop.windows[kWindow] = FakeWindow{utf8_to_utf16(kTitle), pid, true};
        desktop.processes[pid] = u"/usr/lib/chromium/chromium";
        automation = std::make_unique<AtspiAutomation>(make_dbus_atspi_bus(*address), desktop);
        if (!automation->create()) automation.reset();
    }
    ~BusSession() {
        automation.reset();
        browser.reset();
    }
    bool ready() const { return automation != nullptr; }
};

BusSession& bus_session() {
    static BusSession session;
    return session;
}

// Goals: a few milliseconds when the window or its title is new, far less
// for every later sample of it.
constexpr double kUncachedGoal = 3e-3;
constexpr double kCachedGoal = 100e-6;

bool sample_has_address(BusSession& bus, LocationLookup& lookup, benchmark::State& state) {
    std::optional<ForegroundSample> s = sample_foreground(bus.desktop, lookup, bus.icons, 0);
    if (!s || s->location != kAddress) {
        state.SkipWithError("the sample did not read the address");
        return false;
    }
    return true;
}

void BM_SampleBrowserAddressUncached(benchmark::State& state) {
    BusSession& bus = bus_session();
    if (!bus.ready()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    for (auto _ : state) {
        // A lookup of its own: nothing remembered from the last sample.
        LocationLookup lookup(*bus.automation, *bus.shell);
        if (!sample_has_address(bus, lookup, state)) break;
    }
    tidemark::bench::report_goal(state, kUncachedGoal);
}
// The tick waits for the answers of other processes: wall time is what counts.
BENCHMARK(BM_SampleBrowserAddressUncached)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SampleBrowserAddressCached(benchmark::State& state) {
    BusSession& bus = bus_session();
    if (!bus.ready()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    LocationLookup lookup(*bus.automation, *bus.shell);
    if (!sample_has_address(bus, lookup, state)) return;
    for (auto _ : state) {
        if (!sample_has_address(bus, lookup, state)) break;
    }
    tidemark::bench::report_goal(state, kCachedGoal);
}
BENCHMARK(BM_SampleBrowserAddressCached)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

TIDEMARK_BENCHMARK_MAIN()
