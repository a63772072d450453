// latency_heavy_day: writes the month of heavy use that the benchmarks share
// (2,000 stretches a working day, 200 rules) as the database file at PATH,
// moved in time so that its last working day begins at DAY_START + FIRST
// seconds: the latency benchmark then opens that day as a user's today.
//
//   latency_heavy_day PATH DAY_START FIRST
//
// The whole month moves by the same amount, so the week before still holds
// its days for the rule preview. Exits 0 when the file is written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "history_db.hpp"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "latency_heavy_day: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tidemark;
    if (argc != 4) return fail("usage: latency_heavy_day PATH DAY_START FIRST");
    const std::filesystem::path target = argv[1];
    const int64_t day_start = std::atoll(argv[2]);
    const int64_t first = std::atoll(argv[3]);
    auto cached = bench::history_db(bench::bench_cache_dir(), bench::History::month);
    if (!cached) return fail(cached.error());
    std::error_code error;
    std::filesystem::copy_file(*cached, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) return fail(error.message());
    auto store = open_store(target.string());
    if (!store) return fail(store.error());
    const int64_t last_day =
        bench::working_day_start(bench::history_days(bench::History::month) - 1);
    const int64_t shift = day_start + first - (last_day + bench::kWorkdayStartSecs);
    auto moved = store->transaction([&]() -> DbResult<void> {
        return store->db().execute(
            "UPDATE activity_sample SET start=start+?1, end=end+?1, deleted_at=deleted_at+?1",
            shift);
    });
    if (!moved) return fail(moved.error());
    return 0;
}
