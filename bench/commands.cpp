// Command speed on three years of heavy use, through the dispatcher the
// window's bridge calls, JSON reply included: the day view of a day of 2,000
// stretches with 200 rules (goal under 15 ms), the week view, a search for a
// rare word, and the status line. The runs work on a copy of the cached
// database.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "commands/app_state.hpp"
#include "commands/dispatch.hpp"
#include "goals.hpp"
#include "history_db.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "commands benchmark: %s\n", why.c_str());
    std::exit(1);
}

constexpr int kDays = history_days(History::three_years);

class YearState {
  public:
    static const CommandState& get() {
        static YearState instance;
        return *instance.state_;
    }

  private:
    YearState() : copy_(History::three_years) {
        auto state = open_app_state(
            {.data_dir = copy_.folder(), .program = "/bin/true", .require_sign_in = false});
        if (!state) fail(state.error());
        state_ = std::move(*state);
        // Midday of the last working day, in UTC.
        const int64_t now = working_day_start(kDays - 1) + 12 * 3600;
        state_->clock = {[now] { return now; }, [](int64_t) { return 0; }};
    }

    HistoryDbCopy copy_;
    std::unique_ptr<CommandState> state_;
};

void run(benchmark::State& bench, const char* name, const nlohmann::json& args) {
    const CommandState& state = YearState::get();
    const CommandArgs command_args(args);
    size_t bytes = 0;
    for (auto _ : bench) {
        CommandAnswer answer = dispatch_command(state, name, command_args);
        if (!answer.ok) fail(answer.text);
        bytes = answer.text.size();
        benchmark::DoNotOptimize(answer);
    }
    bench.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The last day: nothing confirmed, so every stretch is matched against the rules.
void BM_DayViewOfAHeavyDay(benchmark::State& bench) {
    run(bench, "day_view", {{"dayStart", working_day_start(kDays - 1)}});
    report_goal(bench, 0.015);
}
BENCHMARK(BM_DayViewOfAHeavyDay)->Unit(benchmark::kMillisecond);

void BM_WeekView(benchmark::State& bench) {
    run(bench, "week_view", {{"weekStart", working_day_start(kDays - 5)}});
}
BENCHMARK(BM_WeekView)->Unit(benchmark::kMillisecond);

void BM_SearchARareWord(benchmark::State& bench) {
    run(bench, "search_days", {{"query", std::string(kRareWord)}});
}
BENCHMARK(BM_SearchARareWord)->Unit(benchmark::kMillisecond);

void BM_GetStatus(benchmark::State& bench) { run(bench, "get_status", nlohmann::json::object()); }
BENCHMARK(BM_GetStatus)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

TIDEMARK_BENCHMARK_MAIN()
