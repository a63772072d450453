// Speed of the store on a year of heavy use: reading one day, searching for
// a rare word, and storing one stretch. Each run works on its own copy of the
// cached year database, so the cache stays as generated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "year_db.hpp"

namespace tidemark::bench {
namespace {

class YearStore {
  public:
    static Store& get() {
        static YearStore instance;
        return *instance.store_;
    }

  private:
    YearStore() : store_(copy_.open()) {}

    YearDbCopy copy_;
    std::optional<Store> store_;
};

void BM_samples_between_one_day(benchmark::State& state) {
    Store& store = YearStore::get();
    int day = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const int64_t from = year_day_start(day);
        auto samples = store.samples_between(from, from + 86400);
        if (!samples) state.SkipWithError(samples.error().c_str());
        rows = samples ? samples->size() : 0;
        benchmark::DoNotOptimize(samples);
        day = (day + 37) % kYearDays;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_samples_between_one_day)->Unit(benchmark::kMillisecond);

void BM_search(benchmark::State& state, std::string_view text) {
    Store& store = YearStore::get();
    size_t hits = 0;
    for (auto _ : state) {
        auto found = store.search_samples(text, 50);
        if (!found) state.SkipWithError(found.error().c_str());
        hits = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_search, rare_word, kRareWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, common_word, std::string_view("invoice"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, missing_word, std::string_view("nowhere-to-be-found"))
    ->Unit(benchmark::kMillisecond);

void BM_insert_sample(benchmark::State& state) {
    Store& store = YearStore::get();
    int64_t t = year_day_start(kYearDays) + kWorkdayStartSecs;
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
void BM_assign_hour_of_last_day(benchmark::State& state) {
    Store& store = YearStore::get();
    const int64_t from = year_day_start(kYearDays - 1) + 10 * 3600 + 7;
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

BENCHMARK_MAIN();
