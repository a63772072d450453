// Speed of the one-time fragment tidy on a year of heavy use: it reads and
// groups the whole history, then assigns every fragment that has a
// neighbour. It changes the data, so each run works on a fresh copy of the
// cached year database; only the tidy itself is timed.
#include "engine/repairs.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "year_db.hpp"

namespace tidemark::bench {
namespace {

void BM_tidy_fragments_year(benchmark::State& state) {
    auto cached = year_db(bench_cache_dir());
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
        state.ResumeTiming();

        auto tidied = tidy_fragments(*store);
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
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_tidy_fragments_year)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tidemark::bench

BENCHMARK_MAIN();
