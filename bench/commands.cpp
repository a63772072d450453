// Command speed on a year of heavy use: the day view of a day of 2,000
// stretches with 200 rules, JSON reply included, and the status line.
// Each run works on its own copy of the cached year database.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "commands/app_state.hpp"
#include "commands/dispatch.hpp"
#include "rules/rule_rows.hpp"
#include "year_db.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "commands benchmark: %s\n", why.c_str());
    std::exit(1);
}

// 200 rules of every kind over the year's clients, most of them matching
// nothing so that every stretch is tried against the whole list.
void add_rules(const std::filesystem::path& db) {
    auto store = open_store(db.string());
    if (!store) fail(store.error());
    auto clients = store->list_clients();
    if (!clients || clients->empty()) fail("no clients");
    const char* const patterns[] = {"docs.example.com", "Acme", "code", "budget review",
                                    "Kestrel", "crm.example.com", "C:\\Projects", "standup"};
    for (int i = 0; i < 200; ++i) {
        Rule rule;
        rule.kind = static_cast<RuleKind>(i % 4);
        rule.pattern = i % 5 == 0 ? std::string(patterns[i % 8]) : "nothing-" + std::to_string(i);
        rule.client_id = (*clients)[static_cast<size_t>(i) % clients->size()].id;
        if (auto written = write_rule(*store, rule); !written) fail(written.error());
    }
}

class YearState {
public:
    static const CommandState& get() {
        static YearState instance;
        return *instance.state_;
    }

private:
    YearState() {
        add_rules(copy_.path());
        auto state = open_app_state(
            {.data_dir = copy_.folder(), .program = "/bin/true", .require_sign_in = false});
        if (!state) fail(state.error());
        state_ = std::move(*state);
        // Midday of a working day in the second half of the year, in UTC.
        const int64_t now = year_day_start(200) + 12 * 3600;
        state_->clock = {[now] { return now; }, [](int64_t) { return 0; }};
    }

    YearDbCopy copy_;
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

void BM_DayViewOfAHeavyDay(benchmark::State& bench) {
    run(bench, "day_view", {{"dayStart", year_day_start(200)}});
}
BENCHMARK(BM_DayViewOfAHeavyDay)->Unit(benchmark::kMillisecond);

void BM_GetStatus(benchmark::State& bench) { run(bench, "get_status", nlohmann::json::object()); }
BENCHMARK(BM_GetStatus)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

BENCHMARK_MAIN();
