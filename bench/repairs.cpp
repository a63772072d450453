// Speed and memory of the one-time fragment tidy over a month, a year and
// three years of heavy use, with the history's 200 rules: it reads only the
// days that hold unconfirmed time on a client, a stretch of days at a time,
// and assigns every fragment that has a neighbour. "as_generated" confirms
// all but the last week, as a long-time user's history is; "unconfirmed"
// leaves every day open, the worst case, where every day is read. It changes
// the data, so each run works on a fresh copy of the cached database; only
// the tidy itself is timed. Goal: under 1 s a year, peak memory of the whole
// benchmark program under 100 MiB.
#include "engine/repairs.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "goals.hpp"
#include "history_db.hpp"

namespace tidemark::bench {
namespace {

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_tidy_fragments(benchmark::State& state, History history, bool unconfirmed) {
    auto cached = history_db(bench_cache_dir(), history);
    if (!cached) {
        state.SkipWithError(cached.error().c_str());
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidemark-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const std::filesystem::path dir = pattern;
    const auto copy = dir / "tidemark.db";
    int64_t assigned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(*cached, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        std::optional<Store> store;
        if (auto opened = open_store(copy.string()); opened) {
            store.emplace(std::move(*opened));
        } else {
            state.SkipWithError(opened.error().c_str());
            break;
        }
        if (unconfirmed) {
            // The change is written back to the file before the clock starts:
            // otherwise the tidy's first commit pays for checkpointing it.
            if (auto opened = store->db().exec(
                    "UPDATE activity_sample SET confirmed=0; PRAGMA wal_checkpoint(TRUNCATE)");
                !opened) {
                state.SkipWithError(opened.error().c_str());
                break;
            }
        }
        state.ResumeTiming();

        auto tidied = tidy_fragments(*store, kHistoryOffset);
        if (!tidied) {
            state.SkipWithError(tidied.error().c_str());
            break;
        }
        assigned = *tidied;

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["fragments_assigned"] = static_cast<double>(assigned);
    state.counters["peak_rss_mib"] = peak_rss_mib();
    report_goal(state, history_days(history) / 250.0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK_CAPTURE(BM_tidy_fragments, month_as_generated, History::month, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_tidy_fragments, year_as_generated, History::year, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_tidy_fragments, 3years_as_generated, History::three_years, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_tidy_fragments, 3years_unconfirmed, History::three_years, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tidemark::bench

TIDEMARK_BENCHMARK_MAIN()
