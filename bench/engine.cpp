// Engine speed over a year of heavy use (500,000 stretches): one tick's
// observe on a steady stretch, and the status of a day of 2,000 stretches.
// Both run under the engine lock on the tick thread, so each must stay well
// under a millisecond.
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/session.hpp"
#include "platform/linux/token_protection.hpp"
#include "year_db.hpp"

using namespace tidemark;
using namespace tidemark::bench;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "engine benchmark: %s\n", why.c_str());
    std::exit(1);
}

// A signed-in, consenting engine over a copy of the year database, with the
// real token protection (the session token is opened on every sample).
class YearEngine {
  public:
    YearEngine() {
        protection_ = std::make_unique<KeyFileTokenProtection>(copy_.folder() / "config");
        std::optional<Store> store(copy_.open());
        auto token = protect_secret(*protection_, "session-token");
        if (!token) fail(token.error());
        for (auto r :
             {store->record_consent(4, kYearFirstDay), store->set_setting(kSessionToken, *token),
              store->set_setting("ignored_programs", R"(["Slack","Teams"])"),
              store->set_setting("retention_days", "100000")}) {
            if (!r) fail(r.error());
        }
        engine_ = std::make_unique<Engine>(std::move(*store), std::vector<std::string>{"KeePass"},
                                           TrackingValues{5, 180, 20, 300}, *protection_);
        engine_->set_sign_in_required(true);
    }
    Engine& engine() { return *engine_; }

  private:
    YearDbCopy copy_;
    std::unique_ptr<KeyFileTokenProtection> protection_;
    std::unique_ptr<Engine> engine_;
};

void BM_observe_steady_stretch(benchmark::State& state) {
    YearEngine year;
    ForegroundSample sample{"chrome", "Pull request 42 - Review",
                            "https://example.com/team/pull/42",
                            year_day_start(kYearDays - 1) + 18 * 3600, 0};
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
    const int64_t day = year_day_start(kYearDays / 2);
    int64_t noted = 0;
    for (auto _ : state) {
        auto s = year.engine().status(day + 18 * 3600, day);
        if (!s) state.SkipWithError(s.error().c_str());
        noted = s ? s->noted_secs_today : 0;
    }
    if (noted == 0) state.SkipWithError("the day holds no stretches");
}
BENCHMARK(BM_status_of_a_busy_day)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
