// Speed of day editing on a heavy day: 2,000 stretches in 100 blocks, each
// block suggested by one of 10 program rules (half of them with a job, a note
// or a kind of work). Accepting the day's suggestions, and adding an hour by
// hand over 50 unassigned stretches. Each runs on a database holding only
// that day, and on a copy of the cached year database with the day added
// (every cut of a stretch looks at every row of the table). The changes of a
// run are undone, untimed, before the next.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "history_db.hpp"
#include "platform/fake/token_protection.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "editing benchmark: %s\n", why.c_str());
    std::exit(1);
}

template <typename T>
T must(DbResult<T> result) {
    if (!result) fail(result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The heavy day: the working day after the year's last.
const int64_t kHeavyDay = working_day_start(kYearDays);
constexpr int kBlocks = 100;
constexpr int kStretchesPerBlock = 20;
constexpr int64_t kStretchSecs = 20;
constexpr int64_t kBlockGapSecs = 400;  // over the 300 s that still joins stretches
// The hour added by hand, the heavy day's first: 50 stretches of 60 s, 12 s
// apart. The blocks follow, from 01:06:40 to 23:13:20.
const int64_t kHandFrom = kHeavyDay;
const int64_t kHandTo = kHandFrom + 3600;

// Returns the first client's id.
int64_t fill_heavy_day(Store& store) {
    std::vector<int64_t> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(must(store.add_client_named("Heavy client " + std::to_string(i))).id);
    }
    for (int p = 0; p < 10; ++p) {
        Rule rule;
        rule.kind = RuleKind::Program;
        rule.pattern = "heavy" + std::to_string(p);
        rule.client_id = clients[static_cast<size_t>(p % 5)];
        if (p % 2 == 0) {
            rule.spec.project_id = "job-" + std::to_string(p);
            rule.spec.note = "rule note " + std::to_string(p);
        }
        if (p % 4 == 0) rule.spec.activity_type = "meetings";
        must(write_rule(store, rule));
    }
    must(store.transaction([&]() -> DbResult<void> {
        int64_t t = kHandTo + kBlockGapSecs;
        for (int b = 0; b < kBlocks; ++b) {
            const std::string program = "heavy" + std::to_string(b % 10);
            for (int i = 0; i < kStretchesPerBlock; ++i, t += kStretchSecs) {
                auto put = store.insert_sample({program, "Window " + std::to_string(i % 7),
                                                std::nullopt, t, t + kStretchSecs, false});
                if (!put) return put;
            }
            t += kBlockGapSecs;
        }
        for (int64_t start = kHandFrom; start < kHandTo - 60; start += 72) {
            auto put =
                store.insert_sample({"code", "main.cpp", std::nullopt, start, start + 60, false});
            if (!put) return put;
        }
        return {};
    }));
    return clients.front();
}

class EditingDb {
  public:
    explicit EditingDb(bool with_year) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-editing-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("cannot create a temporary folder");
        dir_ = pattern;
        const auto path = dir_ / "tidemark.db";
        if (with_year) std::filesystem::copy_file(must(history_db(bench_cache_dir())), path);
        Store store = must(open_store(path.string()));
        client_ = fill_heavy_day(store);
        engine_ = std::make_unique<Engine>(std::move(store), std::vector<std::string>{},
                                           TrackingValues{}, protection_);
        side_.emplace(must(open_store(path.string())));
    }
    ~EditingDb() {
        engine_.reset();
        side_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Engine& engine() { return *engine_; }
    int64_t client() const { return client_; }
    // Takes every client, job and text off the live stretches of [from, to)
    // and removes the stretches added by hand.
    void reset(int64_t from, int64_t to) {
        must(side_->db().execute("DELETE FROM activity_sample WHERE program='Added by hand'"));
        must(side_->db().execute(
            "UPDATE activity_sample SET client_id=NULL, project_id=NULL, note=NULL, "
            "activity_type=NULL WHERE start>=?1 AND start<?2",
            from, to));
    }

  private:
    std::filesystem::path dir_;
    FakeTokenProtection protection_;
    std::unique_ptr<Engine> engine_;
    std::optional<Store> side_;
    int64_t client_ = 0;
};

EditingDb& editing_db(bool with_year) {
    static EditingDb day_only(false);
    if (!with_year) return day_only;
    static EditingDb year(true);
    return year;
}

void BM_AcceptSuggestions(benchmark::State& state) {
    EditingDb& db = editing_db(state.range(0) != 0);
    size_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.reset(kHeavyDay, kHeavyDay + 86400);
        state.ResumeTiming();
        auto view = db.engine().accept_suggestions(kHeavyDay, kHistoryOffset, std::nullopt);
        if (!view) state.SkipWithError(view.error().c_str());
        // Only the hour of "code", which no rule suggests, stays unassigned.
        if (view && view->unassigned_secs != 3000)
            state.SkipWithError("suggestions left unassigned");
        blocks = view ? view->blocks.size() : 0;
        benchmark::DoNotOptimize(view);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}

void BM_AddTime(benchmark::State& state) {
    EditingDb& db = editing_db(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        db.reset(kHandFrom, kHandTo);
        state.ResumeTiming();
        auto added = db.engine().add_time(kHeavyDay, kHistoryOffset, kHandFrom, kHandTo,
                                          db.client(), std::nullopt, "by hand", "",
                                          kHeavyDay + 86400, kAddedByHandProgram, "");
        if (!added) state.SkipWithError(added.error().c_str());
        if (added && added->added_secs != 3600) state.SkipWithError("the hour was not added");
        benchmark::DoNotOptimize(added);
    }
}

// 0: a database holding only the heavy day; 1: the year database besides.
BENCHMARK(BM_AcceptSuggestions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

BENCHMARK_MAIN();
