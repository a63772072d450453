// Speed of the rule operations on a year of heavy use: a rule preview over
// seven days, the suggestions from fourteen days of history, and carrying the
// rules' suggestions into fourteen past days. Every measured run works on its
// own copy of the cached year database.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/editing.hpp"
#include "history_db.hpp"
#include "rules/history.hpp"
#include "rules/preview.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "rule benchmarks: %s\n", why.c_str());
    std::exit(1);
}

// A temporary folder holding a copy of the year database (which holds 200
// rules), with a few more rules that catch its titles and places; removed
// with the object.
class YearCopy {
  public:
    YearCopy() : store_(copy_.open()) { add_rules(); }
    YearCopy(const YearCopy&) = delete;
    YearCopy& operator=(const YearCopy&) = delete;

    Store& store() { return *store_; }
    int64_t client() const { return client_; }

  private:
    // A few rules of every kind that catch much of the year's time.
    void add_rules() {
        auto clients = store_->list_clients();
        if (!clients || clients->empty()) fail("no clients");
        client_ = clients->back().id;
        const std::vector<std::pair<RuleKind, std::string>> wanted = {
            {RuleKind::TitleKeyword, "acme"},    {RuleKind::TitleKeyword, "kestrel"},
            {RuleKind::Location, "crm.example"}, {RuleKind::Location, "d:\\clients"},
            {RuleKind::Program, "zoom"},         {RuleKind::TitleKeyword, "tax return"},
            {RuleKind::Meeting, "standup"},      {RuleKind::TitleKeyword, "lumen dental"},
        };
        for (size_t i = 0; i < wanted.size(); ++i) {
            Rule rule;
            rule.kind = wanted[i].first;
            rule.pattern = wanted[i].second;
            rule.client_id = (*clients)[i % clients->size()].id;
            if (auto written = write_rule(*store_, rule); !written) fail(written.error());
        }
    }

    HistoryDbCopy copy_;
    std::optional<Store> store_;
    int64_t client_ = 0;
};

const int64_t kLastDay = working_day_start(kYearDays - 1);

void BM_preview_seven_days(benchmark::State& state) {
    YearCopy year;
    Rule rule;
    rule.kind = RuleKind::TitleKeyword;
    rule.pattern = "invoice";
    rule.client_id = year.client();
    rule.spec.except = {{RuleKind::Program, MatchOp::Is, "slack"}};
    int64_t week = 0;
    for (auto _ : state) {
        auto preview = preview_rule(year.store(), rule, kLastDay, kHistoryOffset);
        if (!preview) state.SkipWithError(preview.error().c_str());
        week = preview ? preview->week_secs : 0;
        benchmark::DoNotOptimize(preview);
    }
    state.counters["weekSecs"] = static_cast<double>(week);
}
BENCHMARK(BM_preview_seven_days)->Unit(benchmark::kMillisecond);

void BM_suggestions_from_fourteen_days(benchmark::State& state) {
    YearCopy year;
    size_t found = 0;
    for (auto _ : state) {
        auto suggestions = suggest_rules_from_history(year.store(), kLastDay, kHistoryOffset, 14);
        if (!suggestions) state.SkipWithError(suggestions.error().c_str());
        found = suggestions ? suggestions->size() : 0;
        benchmark::DoNotOptimize(suggestions);
    }
    state.counters["suggestions"] = static_cast<double>(found);
}
BENCHMARK(BM_suggestions_from_fourteen_days)->Unit(benchmark::kMillisecond);

// Fourteen past days given their suggestions as the Engine does it, each
// day's writes in one transaction; every run on a fresh copy.
void BM_apply_rules_to_fourteen_past_days(benchmark::State& state, bool dry_run) {
    std::optional<YearCopy> year;
    int64_t secs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!dry_run || !year) year.emplace();
        state.ResumeTiming();
        auto applied =
            apply_rules_to_past(year->store(), kLastDay, 14, dry_run, [&](int64_t day, bool dry) {
                return accept_day_suggestions(year->store(), day, kHistoryOffset, std::nullopt,
                                              dry);
            });
        if (!applied) state.SkipWithError(applied.error().c_str());
        secs = applied ? applied->secs : 0;
        state.PauseTiming();
        if (!dry_run) year.reset();
        state.ResumeTiming();
    }
    state.counters["secs"] = static_cast<double>(secs);
}
BENCHMARK_CAPTURE(BM_apply_rules_to_fourteen_past_days, dry_run, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_apply_rules_to_fourteen_past_days, real, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace tidemark::bench

BENCHMARK_MAIN();
