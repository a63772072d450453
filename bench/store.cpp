// Speed of the store on histories of heavy use: reading one day, searching
// for a rare, a missing and a common word (a month, a year and three years of
// history), storing one stretch, and assigning an hour of the last day. Each
// history works on its own copy of the cached database, so the cache stays as
// generated. The search prints its time as a share of its goal (20 ms at
// three years) and the word index's share of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "goals.hpp"
#include "history_db.hpp"

namespace tidemark::bench {
namespace {

constexpr double kSearchGoalMs = 20;

class HistoryStore {
  public:
    static Store& get(History history) {
        static std::map<History, std::unique_ptr<HistoryStore>> opened;
        auto& slot = opened[history];
        if (!slot) slot.reset(new HistoryStore(history));
        return *slot->store_;
    }

  private:
    explicit HistoryStore(History history) : copy_(history), store_(copy_.open()) {}

    HistoryDbCopy copy_;
    std::optional<Store> store_;
};

// The word index's pages as a share of the rest of the file's.
double index_share(Store& store) {
    const auto pages = [&](const char* where) {
        auto bytes = store.db().select_one(
            std::string("SELECT COALESCE(SUM(pgsize),0) FROM dbstat WHERE ") + where,
            [](const Statement& row) { return row.integer(0); });
        return bytes ? static_cast<double>(*bytes) : -1.0;
    };
    const double index = pages("name LIKE 'search%' OR name LIKE 'sqlite_autoindex_search%'");
    const double rest = pages("NOT (name LIKE 'search%' OR name LIKE 'sqlite_autoindex_search%')");
    return index < 0 || rest <= 0 ? -1 : index / rest;
}

void BM_samples_between_one_day(benchmark::State& state) {
    Store& store = HistoryStore::get(History::year);
    int day = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const int64_t from = working_day_start(day);
        auto samples = store.samples_between(from, from + 86400);
        if (!samples) state.SkipWithError(samples.error().c_str());
        rows = samples ? samples->size() : 0;
        benchmark::DoNotOptimize(samples);
        day = (day + 37) % kYearDays;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_samples_between_one_day)->Unit(benchmark::kMillisecond);

void BM_search(benchmark::State& state, History history, std::string_view text) {
    Store& store = HistoryStore::get(history);
    size_t hits = 0;
    for (auto _ : state) {
        auto found = store.search_samples(text, 50);
        if (!found) state.SkipWithError(found.error().c_str());
        hits = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
    report_goal(state, kSearchGoalMs / 1000.0);
    state.counters["index_share"] = index_share(store);
}
BENCHMARK_CAPTURE(BM_search, month_rare_word, History::month, kRareWord)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, year_rare_word, History::year, kRareWord)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, 3years_rare_word, History::three_years, kRareWord)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, 3years_missing_word, History::three_years,
                  std::string_view("nowhere-to-be-found"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, 3years_common_word, History::three_years, std::string_view("invoice"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, 3years_two_words, History::three_years,
                  std::string_view("acme zanzibar"))
    ->Unit(benchmark::kMillisecond);

void BM_insert_sample(benchmark::State& state) {
    Store& store = HistoryStore::get(History::year);
    int64_t t = working_day_start(kYearDays) + kWorkdayStartSecs;
    for (auto _ : state) {
        auto done =
            store.insert_sample({"code", "main.cpp - tidemark", std::nullopt, t, t + 15, false});
        if (!done) state.SkipWithError(done.error().c_str());
        t += 15;
    }
}
BENCHMARK(BM_insert_sample)->Unit(benchmark::kMicrosecond);

// Assigning an hour of the last day: two cuts and one update. The cuts look
// for rows that contain the edge, which the index on start alone cannot bound.
// Its own copy of the history, so that no rows added by another benchmark
// lie past the edge.
void BM_assign_hour_of_last_day(benchmark::State& state) {
    Store& store = HistoryStore::get(History::month);
    const int64_t from = working_day_start(history_days(History::month) - 1) + 10 * 3600 + 7;
    int64_t client = 1;
    for (auto _ : state) {
        auto done = store.assign_range(from, from + 3600, client, std::nullopt);
        if (!done) state.SkipWithError(done.error().c_str());
        client = client % 5 + 1;
    }
}
BENCHMARK(BM_assign_hour_of_last_day)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

TIDEMARK_BENCHMARK_MAIN()
