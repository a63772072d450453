// Activity capture on every 5-second tick: the client hint lookup and one
// foreground sample against a real X server (a private Xvfb started here,
// showing one window of the test window program built beside this one).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../tests/support/x_display.hpp"
#include "capture/client_hints.hpp"
#include "capture/foreground.hpp"
#include "platform/linux/x11_desktop.hpp"

namespace {

using namespace tidemark;
using namespace std::chrono_literals;

// The usual case: the hints folder exists and holds nothing.
void BM_FindClientHintEmptyFolder(benchmark::State& state) {
    char tmpl[] = "/tmp/tidemark-bench-hints-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const HintClient clients[] = {{1, "Acme", "srv-1"}, {2, "Birch", std::nullopt}};
    auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_client_hint(tmpl, "chrome", "Inbox", clients, now));
    }
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_FindClientHintEmptyFolder)->Unit(benchmark::kMicrosecond);

// A crowded folder that does not change: 1,000 fresh hint files of 4 KiB,
// looked up by the tick thread's cache once it has read them all.
void BM_FindClientHintThousandUnchangedFiles(benchmark::State& state) {
    char tmpl[] = "/tmp/tidemark-bench-hints-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string pad(4000, ' ');
    for (int i = 0; i < 1000; ++i) {
        std::ofstream(std::filesystem::path(tmpl) / ("hint-" + std::to_string(i) + ".json"))
            << R"({"version": 1, "app": "App )" << i
            << R"(", "program": "chrome", "client": "Birch", "pad": ")" << pad << "\"}";
    }
    const HintClient clients[] = {{1, "Acme", "srv-1"}, {2, "Birch", std::nullopt}};
    auto now = std::chrono::system_clock::now();
    ClientHintCache cache;
    while (cache.files_read() < 1000) cache.find(tmpl, "chrome", "Inbox", clients, now);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find(tmpl, "chrome", "App 7 - Inbox", clients, now));
    }
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_FindClientHintThousandUnchangedFiles)->Unit(benchmark::kMillisecond);

// One Xvfb with one active window for the whole run, and a sampler on it
// as the tick thread holds one.
struct XSession {
    std::optional<testing::Xvfb> xvfb;
    std::optional<testing::ChildProcess> window;
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<UiAutomation> automation;
    std::unique_ptr<ShellWindows> shell = make_shell_windows();
    std::unique_ptr<LocationLookup> locations;
    IconQueue icons;

    XSession() {
        xvfb = testing::Xvfb::start();
        if (!xvfb) return;
        std::string helper =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "x11_window_helper";
        window = xvfb->run({helper, "Q3 figures - Ledger"});
        if (!window || !window->read_line(10s)) {
            window.reset();
            return;
        }
        desktop = std::make_unique<X11Desktop>(xvfb->display());
        automation = make_ui_automation(*desktop);
        locations = std::make_unique<LocationLookup>(*automation, *shell);
    }
    bool ready() const { return locations != nullptr; }
    std::optional<ForegroundSample> sample() {
        return sample_foreground(*desktop, *locations, icons, 0);
    }
};

XSession& x_session() {
    static XSession session;
    return session;
}

void BM_SampleForegroundXvfb(benchmark::State& state) {
    XSession& x = x_session();
    if (!x.ready()) {
        state.SkipWithError("no Xvfb or test window");
        return;
    }
    for (auto _ : state) {
        std::optional<ForegroundSample> s = x.sample();
        if (!s) state.SkipWithError("no sample");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SampleForegroundXvfb)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

long open_descriptors() {
    long n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// 10,000 samples in a row must not grow memory or open descriptors (the X
// connection is one socket, opened once).
void BM_TenThousandSamplesGrowth(benchmark::State& state) {
    XSession& x = x_session();
    if (!x.ready()) {
        state.SkipWithError("no Xvfb or test window");
        return;
    }
    for (int i = 0; i < 100; ++i) x.sample();  // warm up allocator and connection
    long rss_before = resident_kib(), fds_before = open_descriptors();
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i) benchmark::DoNotOptimize(x.sample());
    }
    state.counters["rss_growth_kib"] = static_cast<double>(resident_kib() - rss_before);
    state.counters["fd_growth"] = static_cast<double>(open_descriptors() - fds_before);
    state.counters["rss_kib"] = static_cast<double>(resident_kib());
}
BENCHMARK(BM_TenThousandSamplesGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
