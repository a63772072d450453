// Activity capture on every 5-second tick: the client hint lookup.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "capture/client_hints.hpp"

namespace {

using namespace tidemark;

// The usual case: the hints folder exists and holds nothing.
void BM_FindClientHintEmptyFolder(benchmark::State& state) {
    char tmpl[] = "/tmp/tidemark-bench-hints-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const HintClient clients[] = {{1, "Acme", "srv-1"}, {2, "Birch", std::nullopt}};
    auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_client_hint(tmpl, "chrome", "Inbox", clients, now));
    }
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_FindClientHintEmptyFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
