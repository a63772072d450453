// Engine speed over histories of heavy use (2,000 stretches a working day):
// one tick's observe on a steady stretch, the status of a busy day, and the
// whole tick as the program runs it (the sample stubbed; observe, the client
// hint look-up over a hints folder, the tray's picture and texts, the
// reminder and the welcome-back check through the real tick loop) over a
// month, a year and three years, the user either in one window or switching
// windows every 15 seconds, the pace of the histories' own days. They run on
// the tick thread, mostly under the engine lock: the whole tick's goal is
// under 1 ms of CPU, flat in history.
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "capture/client_hints.hpp"
#include "engine/engine_ticks.hpp"
#include "engine/session.hpp"
#include "engine/tick_loop.hpp"
#include "goals.hpp"
#include "history_db.hpp"
#include "platform/linux/token_protection.hpp"

using namespace tidemark;
using namespace tidemark::bench;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "engine benchmark: %s\n", why.c_str());
    std::exit(1);
}

// A signed-in, consenting engine over a copy of a generated history, with
// the real token protection (the session token is opened on every sample).
class YearEngine {
  public:
    explicit YearEngine(History history = History::year) : copy_(history) {
        protection_ = std::make_unique<KeyFileTokenProtection>(copy_.folder() / "config");
        std::optional<Store> store(copy_.open());
        auto token = protect_secret(*protection_, "session-token");
        if (!token) fail(token.error());
        for (auto r :
             {store->record_consent(4, kFirstWorkingDay), store->set_setting(kSessionToken, *token),
              store->set_setting("ignored_programs", R"(["Slack","Teams"])"),
              store->set_setting("retention_days", "100000")}) {
            if (!r) fail(r.error());
        }
        engine_ = std::make_shared<Engine>(std::move(*store), std::vector<std::string>{"KeePass"},
                                           TrackingValues{5, 180, 20, 300}, *protection_);
        engine_->set_sign_in_required(true);
    }
    Engine& engine() { return *engine_; }
    std::shared_ptr<Engine> shared() { return engine_; }
    std::filesystem::path folder() const { return copy_.folder(); }

  private:
    HistoryDbCopy copy_;
    std::unique_ptr<KeyFileTokenProtection> protection_;
    std::shared_ptr<Engine> engine_;
};

void BM_observe_steady_stretch(benchmark::State& state) {
    YearEngine year;
    ForegroundSample sample{"chrome", "Pull request 42 - Review",
                            "https://example.com/team/pull/42",
                            working_day_start(kYearDays - 1) + 18 * 3600, 0};
    // The first tracked sample runs the retention purge; time the ticks after it.
    if (auto r = year.engine().observe(sample, std::nullopt); !r) fail(r.error());
    for (auto _ : state) {
        sample.time += 5;
        auto r = year.engine().observe(sample, std::nullopt);
        if (!r) state.SkipWithError(r.error().c_str());
    }
}
BENCHMARK(BM_observe_steady_stretch)->Unit(benchmark::kMicrosecond);

void BM_status_of_a_busy_day(benchmark::State& state) {
    YearEngine year;
    const int64_t day = working_day_start(kYearDays / 2);
    int64_t noted = 0;
    for (auto _ : state) {
        auto s = year.engine().status(day + 18 * 3600, day);
        if (!s) state.SkipWithError(s.error().c_str());
        noted = s ? s->noted_secs_today : 0;
    }
    if (noted == 0) state.SkipWithError("the day holds no stretches");
}
BENCHMARK(BM_status_of_a_busy_day)->Unit(benchmark::kMicrosecond);

struct NoTray : TraySink {
    void apply(const TrayUpdate&) override {}
};
struct NoNotifier : Notifier {
    void notify(const std::string&, const std::string&) override {}
};
struct Utc : TimeZone {
    int64_t utc_offset(int64_t) const override { return 0; }
};

// A hints folder as another program leaves it: one fresh hint, for a
// program other than the one in front, so each tick lists the folder, reads
// the stored clients and finds no hint.
std::filesystem::path hints_folder_in(const std::filesystem::path& parent) {
    const std::filesystem::path folder = parent / "hints";
    std::filesystem::create_directories(folder);
    std::FILE* file = std::fopen((folder / "ledger.json").c_str(), "w");
    if (!file) fail("cannot write a hint file");
    std::fputs(R"({"version": 1, "app": "Ledger", "program": "ledger", "client": "Acme"})", file);
    std::fclose(file);
    return folder;
}

// Eleven ticks in twelve as the program runs them, on the afternoon of the
// history's last day; every twelfth tick (the once-a-minute steps and the
// resend pass) is left out, as their work is stubbed here anyway. With
// `switch_every` the user changes windows every so many ticks, so a finished
// stretch is written that often; with 0 the user stays in one window.
void BM_whole_tick(benchmark::State& state, History history, int switch_every) {
    YearEngine year(history);
    NoTray tray;
    NoNotifier notifier;
    Utc zone;
    IconQueue icons;
    ClientHintCache hints;
    const std::string hints_dir = hints_folder_in(year.folder()).string();
    EngineTicks ticks(year.shared());
    int64_t now = working_day_start(history_days(history) - 1) + 15 * 3600;
    uint64_t tick = 0;
    TickLoop loop(TickParts{
        .engine = ticks,
        .tray = tray,
        .notifier = notifier,
        .zone = zone,
        .icons = icons,
        .now = [&] { return now; },
        .sample =
            [&](int64_t t) {
                const bool other = switch_every > 0 && (tick / switch_every) % 2 == 1;
                return other ? ForegroundSample{"code", "engine.cpp - tidemark", std::nullopt, t, 0}
                             : ForegroundSample{"chrome", "Pull request 42 - Review",
                                                "https://example.com/team/pull/42", t, 0};
            },
        .getenv = [&](const char* name) -> const char* {
            return std::string_view(name) == "TIDEMARK_HINTS_DIR" ? hints_dir.c_str() : nullptr;
        },
        .find_hint =
            [&hints](const std::filesystem::path& folder, std::string_view program,
                     std::string_view title, std::span<const HintClient> clients, int64_t t) {
                return hints.find(folder, program, title, clients,
                                  std::chrono::system_clock::time_point(std::chrono::seconds(t)));
            },
    });
    const auto step = [&] {
        loop.tick();
        now += 5;
        ++tick;
    };
    // The first ticks run the retention purge and the once-a-minute steps.
    for (int i = 0; i < 12; ++i) step();
    for (auto _ : state) {
        if (loop.ticks_done() % 12 == 0) {
            state.PauseTiming();
            step();
            state.ResumeTiming();
        }
        step();
    }
    report_goal(state, 0.001);
}
BENCHMARK_CAPTURE(BM_whole_tick, month, History::month, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_whole_tick, year, History::year, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_whole_tick, 3years, History::three_years, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_whole_tick, 3years_switching, History::three_years, 3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

TIDEMARK_BENCHMARK_MAIN()
