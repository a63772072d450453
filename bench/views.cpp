// Speed of the views on three years of heavy use (2,000 stretches a working
// day) with 200 rules: one day's view, a week's view and the recycle bin
// (about 5,000 deleted stretches). The day view prints its time as a multiple
// of the floor, the bare read of the same days' rows through SQLite's own
// interface (no checks, no records), measured beside it in the same run: the
// goal is within 3 times. The runs work on a private copy of the cached database.
#include "engine/views.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "goals.hpp"
#include "history_db.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "views benchmark: %s\n", why.c_str());
    std::exit(1);
}

// Moves rows spread over the year to the recycle bin until it holds 5,000.
void fill_recycle_bin(Store& store) {
    constexpr int64_t kBinned = 5000;
    auto count =
        store.db().select_one("SELECT count(*) FROM activity_sample WHERE deleted_at IS NOT NULL",
                              [](const Statement& row) { return row.integer(0); });
    if (!count) fail(count.error());
    auto moved = store.db().execute(
        "UPDATE activity_sample SET deleted_at=start+7200 WHERE id IN (SELECT id FROM "
        "activity_sample WHERE deleted_at IS NULL AND confirmed=0 AND id%151=5 ORDER BY id "
        "LIMIT ?1)",
        kBinned - *count);
    if (!moved) fail(moved.error());
}

class YearViews {
  public:
    static Store& store() {
        static YearViews instance;
        return *instance.store_;
    }

  private:
    YearViews() : copy_(History::three_years), store_(copy_.open()) { fill_recycle_bin(*store_); }

    HistoryDbCopy copy_;
    std::optional<Store> store_;
};

constexpr int kDays = history_days(History::three_years);

// The working days in turn, so that no run reads a day the page cache favours.
int64_t next_day(int& index) {
    const int64_t day = working_day_start(index);
    index = (index + 1) % kDays;
    return day;
}

// The floor: every column the views read of one day's live rows, stepped
// through with SQLite's C interface and nothing else: one statement
// prepared once, each value read in its own storage class, no checks and no
// records.
class BareRead {
  public:
    explicit BareRead(Store& store) {
        sqlite3_prepare_v2(store.db().handle(),
                           "SELECT id,start,end,program,title,path_or_url,private,client_id,"
                           "confirmed,project_id,note,activity_type FROM activity_sample "
                           "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL ORDER BY start",
                           -1, &stmt_, nullptr);
        if (!stmt_) fail("cannot prepare the bare read");
    }
    ~BareRead() { sqlite3_finalize(stmt_); }
    BareRead(const BareRead&) = delete;
    BareRead& operator=(const BareRead&) = delete;

    // A sum over what was read, so that nothing is optimised away.
    int64_t day(int64_t day_start) {
        sqlite3_reset(stmt_);
        sqlite3_bind_int64(stmt_, 1, day_start);
        sqlite3_bind_int64(stmt_, 2, day_start + 86400);
        int64_t sum = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            for (int col = 0; col < 12; ++col) {
                switch (sqlite3_column_type(stmt_, col)) {
                    case SQLITE_INTEGER:
                        sum += sqlite3_column_int64(stmt_, col);
                        break;
                    case SQLITE_TEXT:
                        sum += *sqlite3_column_text(stmt_, col) + sqlite3_column_bytes(stmt_, col);
                        break;
                    default:
                        break;
                }
            }
        }
        return sum;
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

double thread_cpu_secs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_BareReadOneDay(benchmark::State& state) {
    BareRead bare(YearViews::store());
    int index = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bare.day(next_day(index)));
}

void BM_ReadOneDay(benchmark::State& state) {
    Store& store = YearViews::store();
    int index = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const int64_t day = next_day(index);
        auto samples = store.samples_between(day, day + 86400);
        if (!samples) state.SkipWithError(samples.error().c_str());
        rows = samples ? samples->size() : 0;
        benchmark::DoNotOptimize(samples);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Each day's bare read runs beside its view, untimed, and is timed by itself
// in CPU time as the view is: the ratio compares the same days under the
// same load. The bare read goes first on every other day, so that each of
// the two finds the day's pages already in SQLite's cache half the time.
void BM_DayView(benchmark::State& state) {
    Store& store = YearViews::store();
    BareRead bare(store);
    int index = 0;
    size_t blocks = 0, suggested = 0;
    double floor_secs = 0;
    bool bare_first = false;
    const auto time_bare_read = [&](int64_t day) {
        state.PauseTiming();
        const double began = thread_cpu_secs();
        benchmark::DoNotOptimize(bare.day(day));
        floor_secs += thread_cpu_secs() - began;
        state.ResumeTiming();
    };
    for (auto _ : state) {
        const int64_t day = next_day(index);
        bare_first = !bare_first;
        if (bare_first) time_bare_read(day);
        auto view = compute_day_view(store, day, kHistoryOffset);
        if (!view) state.SkipWithError(view.error().c_str());
        blocks = view ? view->blocks.size() : 0;
        suggested = 0;
        if (view) {
            for (const Block& b : view->blocks) suggested += b.suggested_client_id.has_value();
        }
        benchmark::DoNotOptimize(view);
        if (!bare_first) time_bare_read(day);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["suggested"] = static_cast<double>(suggested);
    report_floor(state, floor_secs / static_cast<double>(state.iterations()));
}

void BM_WeekView(benchmark::State& state) {
    Store& store = YearViews::store();
    int week = 0;
    for (auto _ : state) {
        auto view = compute_week_view(store, working_day_start(week * 5));
        if (!view) state.SkipWithError(view.error().c_str());
        week = (week + 1) % (kDays / 5);
        benchmark::DoNotOptimize(view);
    }
}

void BM_ReadRecycleBin(benchmark::State& state) {
    Store& store = YearViews::store();
    size_t rows = 0;
    for (auto _ : state) {
        auto deleted = store.deleted_samples();
        if (!deleted) state.SkipWithError(deleted.error().c_str());
        rows = deleted ? deleted->size() : 0;
        benchmark::DoNotOptimize(deleted);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_RecycleBin(benchmark::State& state) {
    Store& store = YearViews::store();
    size_t entries = 0;
    for (auto _ : state) {
        auto bin = compute_recycle_bin(store);
        if (!bin) state.SkipWithError(bin.error().c_str());
        entries = bin ? bin->size() : 0;
        benchmark::DoNotOptimize(bin);
    }
    state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(BM_BareReadOneDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecycleBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecycleBin)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

TIDEMARK_BENCHMARK_MAIN()
