// Speed of the views on a year of heavy use (2,000 stretches a working day)
// with 200 rules: one day's view, a week's view, the recycle bin (about 5,000
// deleted stretches), and as the floor the bare read of one day's rows.
// The runs work on a private copy of the cached year database.
#include "engine/views.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "rules/rule_rows.hpp"
#include "year_db.hpp"

namespace tidemark::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "views benchmark: %s\n", why.c_str());
    std::exit(1);
}

// 200 rules in the mix a long-time user gathers: plain ones learnt from
// assignments (some of which catch the year's programs, titles and places)
// and edited ones with extra conditions, exceptions, days and hours.
void add_rules(Store& store) {
    const std::array<std::string_view, 8> programs{"code",    "firefox", "chrome",   "slack",
                                                   "OUTLOOK", "EXCEL",   "explorer", "Zoom"};
    const std::array<std::string_view, 6> words{"invoice", "roadmap", "Acme",
                                                "Kestrel", "budget",  "tax"};
    const std::array<std::string_view, 5> places{"crm.example.com", "github.example.org",
                                                 "mail.example.com", "D:\\Clients", "wiki"};
    for (int i = 0; i < 200; ++i) {
        Rule r;
        r.client_id = 1 + i % 10;
        const std::string serial = std::to_string(i);
        switch (i % 4) {
            case 0:
                r.kind = RuleKind::TitleKeyword;
                r.pattern = i < 24 ? std::string(words[i % words.size()]) + " #" + std::to_string(i)
                                   : "project " + serial;
                break;
            case 1:
                r.kind = RuleKind::Location;
                r.pattern =
                    i < 20 ? std::string(places[i % places.size()]) + "/" + std::to_string(i % 40)
                           : "intranet.example/" + serial;
                break;
            case 2:
                r.kind = RuleKind::Program;
                r.pattern = i < 16 ? std::string(programs[i % programs.size()]) : "tool" + serial;
                break;
            default:
                r.kind = RuleKind::Meeting;
                r.pattern = "standup " + serial;
                break;
        }
        if (i % 5 == 0) {
            r.spec.extra = {{RuleKind::TitleKeyword, MatchOp::Contains, std::string(words[i % 6])}};
            r.spec.except = {{RuleKind::Location, MatchOp::StartsWith, "news"}};
        }
        if (i % 7 == 0) r.spec.days = {0, 1, 2, 3, 4};
        if (i % 9 == 0) {
            r.spec.from_min = 480;
            r.spec.to_min = 1080;
        }
        if (i % 11 == 0) r.spec.order = i % 3;
        if (auto written = write_rule(store, r); !written) fail(written.error());
    }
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
    YearViews() : store_(copy_.open()) {
        add_rules(*store_);
        fill_recycle_bin(*store_);
    }

    YearDbCopy copy_;
    std::optional<Store> store_;
};

// The working days in turn, so that no run reads a day the page cache favours.
int64_t next_day(int& index) {
    const int64_t day = year_day_start(index);
    index = (index + 1) % kYearDays;
    return day;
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

void BM_DayView(benchmark::State& state) {
    Store& store = YearViews::store();
    int index = 0;
    size_t blocks = 0, suggested = 0;
    for (auto _ : state) {
        auto view = compute_day_view(store, next_day(index));
        if (!view) state.SkipWithError(view.error().c_str());
        blocks = view ? view->blocks.size() : 0;
        suggested = 0;
        if (view) {
            for (const Block& b : view->blocks) suggested += b.suggested_client_id.has_value();
        }
        benchmark::DoNotOptimize(view);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["suggested"] = static_cast<double>(suggested);
}

void BM_WeekView(benchmark::State& state) {
    Store& store = YearViews::store();
    int week = 0;
    for (auto _ : state) {
        auto view = compute_week_view(store, year_day_start(week * 5));
        if (!view) state.SkipWithError(view.error().c_str());
        week = (week + 1) % (kYearDays / 5);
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

BENCHMARK(BM_ReadOneDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecycleBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecycleBin)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemark::bench

BENCHMARK_MAIN();
