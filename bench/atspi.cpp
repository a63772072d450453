// One 5-second tick's sample with a browser in front: the foreground window
// and the address in its bar, read over a real D-Bus connection. A private
// dbus-daemon started here stands for both the session bus and the
// accessibility bus, and a thread of this program answers on it the way
// Chromium does: its frame bears the window's title, a search in one
// question is answered with the wrong element, so the bar is found by
// walking the toolbar, past the web page, which is never entered.
// Other stand-ins are hostile. One serves elements that each claim 200,000
// children, one of which claims few but sends them all; one claims three
// children for every element and sends 25,000; one sends 200 children whose
// object paths are 4,000 characters long. Each sample of their windows must
// still end within the lookup's budget, with resident memory staying small
// and under 50 ms of this program's time spent on it.
// The desktop is scripted; only the bus is real.
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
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

// How many children each element of the endless stand-in claims.
constexpr dbus_int32_t kHostileChildren = 200'000;
// The overfull stand-in claims few children and sends many more.
constexpr dbus_int32_t kClaimedChildren = 3;
constexpr int kSentChildren = 25'000;
// The long-path stand-in's children and the length of their paths.
constexpr int kLongPathChildren = 200;
constexpr size_t kLongPathBytes = 4'000;

// How a stand-in serves its window.
enum class Serves { Chromium, Endless, Overfull, LongPaths };

// A program serving Chromium's window on the bus, from a thread of its own;
// a hostile one serves a window of endless elements instead.
class BrowserOnBus {
  public:
    explicit BrowserOnBus(std::string address, Serves serves = Serves::Chromium)
        : address_(std::move(address)), elements_(chromium_window()), serves_(serves) {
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

    // The property a Get question asks for.
    static std::string_view asked_property(DBusMessage* m) {
        const char* iface = nullptr;
        const char* property = nullptr;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING,
                                   &property, DBUS_TYPE_INVALID)) {
            return {};
        }
        return property;
    }

    // The hostile windows: "/h<i>" below the program's root; "/h0" bears
    // the window's title. Endless: each element claims kHostileChildren
    // children "/h<i>/<j>", and "/h0/h1" claims three and sends them all.
    // Overfull: each element below the root claims kClaimedChildren and sends
    // kSentChildren. Long paths: each sends kLongPathChildren whose paths are
    // kLongPathBytes long.
    bool answer_hostile(DBusMessage* m, DBusMessage* reply) {
        std::string_view method = dbus_message_get_member(m);
        std::string_view path = dbus_message_get_path(m);
        bool root = path == kRootPath;
        if (root && method == "GetChildren") {
            append_nodes(reply, {"/app"});
        } else if (root && method == "Get") {
            dbus_int32_t one = 1;
            append_variant(reply, DBUS_TYPE_INT32, "i", &one);
        } else if (method == "Get" && asked_property(m) == "ChildCount") {
            dbus_int32_t count = path == "/h0/h1" ? 3 : kHostileChildren;
            if (serves_ == Serves::Overfull) count = path == "/app" ? 1 : kClaimedChildren;
            if (serves_ == Serves::LongPaths) count = path == "/app" ? 1 : kLongPathChildren;
            append_variant(reply, DBUS_TYPE_INT32, "i", &count);
        } else if (method == "Get") {
            const char* name = path == "/h0" ? kTitle : "Row";
            append_variant(reply, DBUS_TYPE_STRING, "s", &name);
        } else if (method == "GetChildAtIndex") {
            dbus_int32_t i = 0;
            dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID);
            std::string child =
                (path == "/app" ? std::string() : std::string(path)) + "/h" + std::to_string(i);
            const char* self = dbus_bus_get_unique_name(c_);
            const char* p = child.c_str();
            DBusMessageIter it, pair;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &pair);
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &self);
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_OBJECT_PATH, &p);
            dbus_message_iter_close_container(&it, &pair);
        } else if (method == "GetChildren" && path == "/app") {
            append_nodes(reply, {"/h0"});
        } else if (method == "GetChildren") {
            std::vector<std::string> paths;
            if (serves_ == Serves::LongPaths) {
                std::string tail(kLongPathBytes, 'x');
                for (int i = 0; i < kLongPathChildren; ++i) {
                    paths.push_back("/l" + std::to_string(i) + "/" + tail);
                }
            } else {
                int n = serves_ == Serves::Overfull ? kSentChildren : kHostileChildren;
                paths.reserve(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) paths.push_back("/x" + std::to_string(i));
            }
            append_nodes(reply, paths);
        } else if (method == "GetMatches") {
            append_nodes(reply, {});
        } else if (method == "GetRole") {
            dbus_uint32_t role = path == "/h0" ? kFrame : kPanel;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID);
        } else if (method == "GetAttributes") {
            DBusMessageIter it, dict;
            dbus_message_iter_init_append(reply, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{ss}", &dict);
            dbus_message_iter_close_container(&it, &dict);
        } else {
            return false;
        }
        return true;
    }

    void answer(DBusMessage* m) {
        std::string_view method = dbus_message_get_member(m);
        const char* path = dbus_message_get_path(m);
        DBusMessage* reply = dbus_message_new_method_return(m);
        std::optional<int> at = element(path);
        bool ok = true;
        if (serves_ != Serves::Chromium && method != "GetAddress" &&
            std::string_view(path) != "/org/a11y/bus") {
            ok = answer_hostile(m, reply);
        } else if (method == "GetAddress") {
            const char* a = address_.c_str();
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
        } else if (std::string_view(path) == "/org/a11y/bus" && method == "Get") {
            dbus_bool_t on = TRUE;  // a screen reader is running already
            append_variant(reply, DBUS_TYPE_BOOLEAN, "b", &on);
        } else if (!at) {
            ok = false;
        } else if (method == "GetChildren") {
            append_nodes(reply, child_paths(*at));
        } else if (method == "Get" && asked_property(m) == "ChildCount") {
            auto count = static_cast<dbus_int32_t>(child_paths(*at).size());
            append_variant(reply, DBUS_TYPE_INT32, "i", &count);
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
    Serves serves_ = Serves::Chromium;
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

    explicit BusSession(Serves serves = Serves::Chromium) {
        daemon = testing::ChildProcess::start(
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        if (!daemon) return;
        std::optional<std::string> address = daemon->read_line(10s);
        if (!address || address->empty()) return;
        browser = std::make_unique<BrowserOnBus>(*address, serves);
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

// Goals: a few milliseconds when the window or its title is new (the
// window's own names are read to tell a private window, and every element's
// children are counted before they are read), far less for every later
// sample of it.
constexpr double kUncachedGoal = 5e-3;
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

// This process's resident memory at its peak since the last reset, in MiB.
double peak_resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Goals for the hostile programs: no sample past the lookup's budget, under
// 50 ms of this thread's time for each, and the whole process (the
// stand-in's own answers included) under 100 MiB.
constexpr double kHostileGoal = 400e-3;
constexpr double kHostileCpuGoalMs = 50;
constexpr double kHostileMemoryMib = 100;

double thread_cpu_secs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SampleHostileProgram(benchmark::State& state) {
    static std::map<Serves, std::unique_ptr<BusSession>> sessions;
    auto serves = static_cast<Serves>(state.range(0));
    std::unique_ptr<BusSession>& bus = sessions[serves];
    if (!bus) bus = std::make_unique<BusSession>(serves);
    if (!bus->ready()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    reset_peak_resident();
    double slowest = 0, most_cpu = 0;
    for (auto _ : state) {
        // A lookup of its own, and a sample of each of the two lookups a
        // browser window needs: whether it is private, and its address.
        LocationLookup lookup(*bus->automation, *bus->shell);
        auto start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_secs();
        std::optional<ForegroundSample> s = sample_foreground(bus->desktop, lookup, bus->icons, 0);
        most_cpu = std::max(most_cpu, thread_cpu_secs() - cpu_start);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
        if (!s || s->location) {
            state.SkipWithError("the hostile program's sample went wrong");
            break;
        }
    }
    state.counters["slowest_ms"] = slowest * 1e3;
    state.counters["most_cpu_ms"] = most_cpu * 1e3;
    state.counters["peak_rss_mib"] = peak_resident_mib();
    // Two lookups of one budget each at most.
    tidemark::bench::report_goal(state, 2 * kHostileGoal);
    // A missed goal says by how much: the library drops the counters then.
    char measured[128];
    std::snprintf(measured, sizeof measured, " (slowest %.1f ms, most CPU %.1f ms, peak %.1f MiB)",
                  slowest * 1e3, most_cpu * 1e3, peak_resident_mib());
    if (slowest > 2 * kHostileGoal) {
        state.SkipWithError((std::string("a sample went past the budget") + measured).c_str());
    } else if (most_cpu * 1e3 > kHostileCpuGoalMs) {
        state.SkipWithError((std::string("a sample took over 50 ms") + measured).c_str());
    }
    if (peak_resident_mib() > kHostileMemoryMib) {
        state.SkipWithError("resident memory went past 100 MiB");
    }
}
BENCHMARK(BM_SampleHostileProgram)
    ->ArgName("serves")
    ->Arg(static_cast<int>(Serves::Endless))
    ->Arg(static_cast<int>(Serves::Overfull))
    ->Arg(static_cast<int>(Serves::LongPaths))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

TIDEMARK_BENCHMARK_MAIN()
