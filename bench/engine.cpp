// Engine speed: one tick's observe on a steady stretch, and the status of a
// busy day. Both run under the engine lock on the tick thread, so each must
// stay well under a millisecond.
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "engine/session.hpp"
#include "platform/linux/token_protection.hpp"

using namespace tidemark;

namespace {

constexpr int64_t kDay = 1772409600;  // 2026-03-02 00:00 UTC

// A signed-in, consenting engine over a database in a temporary folder, with
// the real token protection (the session token is opened on every sample).
struct Fixture {
    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        protection = std::make_unique<KeyFileTokenProtection>(dir / "config");
        Store store = open_store((dir / "tidemark.db").string()).value();
        if (!store.record_consent(4, kDay) ||
            !store.set_setting(kSessionToken, protect_secret(*protection, "token").value()) ||
            !store.set_setting("ignored_programs", R"(["Slack","Teams"])")) {
            std::abort();
        }
        engine = std::make_unique<Engine>(std::move(store), std::vector<std::string>{"KeePass"},
                                          TrackingValues{5, 180, 20, 300}, *protection);
        engine->set_sign_in_required(true);
    }
    ~Fixture() {
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<KeyFileTokenProtection> protection;
    std::unique_ptr<Engine> engine;
};

void BM_ObserveSteadyStretch(benchmark::State& state) {
    Fixture f;
    ForegroundSample sample{"chrome", "Pull request 42 - Review",
                            "https://example.com/team/pull/42", kDay + 9 * 3600, 0};
    for (auto _ : state) {
        sample.time += 5;
        auto r = f.engine->observe(sample, std::nullopt);
        if (!r) state.SkipWithError(r.error().c_str());
    }
}
BENCHMARK(BM_ObserveSteadyStretch)->Unit(benchmark::kMicrosecond);

void BM_StatusBusyDay(benchmark::State& state) {
    Fixture f;
    {
        // 2,000 stretches of 20 s each from 08:00 on, written through tracking.
        ForegroundSample sample{"", "", std::nullopt, kDay + 8 * 3600, 0};
        for (int i = 0; i <= state.range(0); ++i) {
            for (int k = 0; k < 4; ++k) {
                sample.program = "program" + std::to_string(i % 7);
                sample.title = "window " + std::to_string(i);
                if (!f.engine->observe(sample, std::nullopt)) std::abort();
                sample.time += 5;
            }
        }
    }
    const int64_t now = kDay + 20 * 3600;
    int64_t noted = 0;
    for (auto _ : state) {
        auto s = f.engine->status(now, kDay);
        if (!s) state.SkipWithError(s.error().c_str());
        noted = s ? s->noted_secs_today : 0;
    }
    if (noted != state.range(0) * 20) state.SkipWithError("the day does not hold 2,000 stretches");
}
BENCHMARK(BM_StatusBusyDay)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
