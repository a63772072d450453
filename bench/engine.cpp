// Engine speed over histories of heavy use (2,000 stretches a working day):
// one tick's observe on a steady stretch, the status of a busy day, and the
// whole tick as the program runs it (the sample stubbed; observe, the hint
// look-up, the tray's picture and texts, the reminder and the welcome-back
// check through the real tick loop) over a month, a year and three years.
// They run on the tick thread, mostly under the engine lock: the whole tick's
// goal is under 1 ms of CPU, flat in history.
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/engine_ticks.hpp"
#include "engine/session.hpp"
#include "engine/tick_loop.hpp"
#include "platform/linux/token_protection.hpp"
#include "goals.hpp"
#include "history_db.hpp"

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

// Eleven ticks in twelve as the program runs them, on the afternoon of the
// history's last day, the user at work in one window; every twelfth tick
// (the once-a-minute steps and the resend pass) is left out, as their work
// is stubbed here anyway.
void BM_whole_tick(benchmark::State& state, History history) {
    YearEngine year(history);
    NoTray tray;
    NoNotifier notifier;
    Utc zone;
    IconQueue icons;
    EngineTicks ticks(year.shared());
    int64_t now = working_day_start(history_days(history) - 1) + 15 * 3600;
    TickLoop loop(TickParts{
        .engine = ticks,
        .tray = tray,
        .notifier = notifier,
        .zone = zone,
        .icons = icons,
        .now = [&] { return now; },
        .sample =
            [](int64_t t) {
                return ForegroundSample{"chrome", "Pull request 42 - Review",
                                        "https://example.com/team/pull/42", t, 0};
            },
        .getenv = [](const char*) -> const char* { return nullptr; },
        .find_hint = [](const std::filesystem::path&, std::string_view, std::string_view,
                        std::span<const HintClient>, int64_t) -> std::optional<int64_t> {
            return std::nullopt;
        },
    });
    // The first ticks run the retention purge and the once-a-minute steps.
    for (int i = 0; i < 12; ++i, now += 5) loop.tick();
    for (auto _ : state) {
        if (loop.ticks_done() % 12 == 0) {
            state.PauseTiming();
            loop.tick();
            now += 5;
            state.ResumeTiming();
        }
        loop.tick();
        now += 5;
    }
    report_goal(state, 0.001);
}
BENCHMARK_CAPTURE(BM_whole_tick, month, History::month)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_whole_tick, year, History::year)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_whole_tick, 3years, History::three_years)->Unit(benchmark::kMicrosecond);

}  // namespace

TIDEMARK_BENCHMARK_MAIN()
