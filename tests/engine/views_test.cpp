#include "engine/views.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine_fixture.hpp"
#include "rules/rule_rows.hpp"
#include "stretches.hpp"

using namespace tidemark;
using namespace tidemark::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int64_t kDay = 86400;

class ViewsTest : public StoreTest {
  protected:
    void put(const std::vector<ActivitySample>& samples) {
        for (const ActivitySample& s : samples) put_row(store(), s);
    }
    void put_deleted(const ActivitySample& s, int64_t deleted_at) {
        put_row(store(), s, deleted_at);
    }
    // A row whose title is not UTF-8, so every read of it fails.
    void put_broken_row(int64_t start) {
        exec("INSERT INTO activity_sample (start,end,program,title,private) VALUES (" +
             std::to_string(start) + "," + std::to_string(start + 60) +
             ",'Code',CAST(x'ff' AS TEXT),0)");
    }
};

}  // namespace

TEST_F(ViewsTest, EmptyDayHasNothing) {
    const DayView view = ok(compute_day_view(store(), kMonday, kUtc));
    DayView empty;
    empty.day_start = kMonday;
    EXPECT_EQ(view, empty);
}

TEST_F(ViewsTest, DayViewSumsBlocksTotalsAndAway) {
    ok(write_rule(store(), program_rule(0, "Mail", 4)));
    put({
        at(0).secs(600).program("Mail"),
        at(600).secs(300).client(2).confirmed(),
        at(900).secs(100).client(2).hidden(),
        at(3000).secs(60).program("Notes"),
        // Before the day and on the next day: not counted.
        at(-60).secs(30),
        at(kDay).secs(30),
    });
    const DayView view = ok(compute_day_view(store(), kMonday, kUtc));
    EXPECT_EQ(view.noted_secs, 1060);
    EXPECT_EQ(view.assigned_secs, 400);
    EXPECT_EQ(view.unassigned_secs, 660);
    EXPECT_EQ(view.confirmed_secs, 300);
    ASSERT_EQ(view.blocks.size(), 4u);
    EXPECT_EQ(view.blocks[0].suggested_client_id, 4);
    EXPECT_EQ(view.blocks[0].suggested_because, "program is Mail");
    EXPECT_EQ(view.blocks[2].private_secs, 100);
    EXPECT_EQ(view.totals, (std::vector<ClientTotal>{{2, 400}}));
    EXPECT_EQ(view.away, (std::vector<AwayPeriod>{{kMonday + 1000, kMonday + 3000}}));
}

TEST_F(ViewsTest, ADayIsAlways86400SecondsFromItsStart) {
    // A day at UTC+2 whose clocks go forward: the day still ends 86400 s
    // after its start, and a stretch belongs wholly to the day it starts in.
    const int64_t day = kMonday - 7200;
    put({
        at(-7200 - 600).until(day + 1200),  // 23:50 to 00:20 of the day before
        at(-7200 + kDay - 1).secs(30),      // the last second of the day
        at(-7200 + kDay).secs(45),          // the first of the next
    });
    struct Case {
        int64_t day_start;
        int64_t noted;
    };
    for (const Case c : {Case{day - kDay, 1800}, Case{day, 30}, Case{day + kDay, 45}}) {
        EXPECT_EQ(ok(compute_day_view(store(), c.day_start, kUtc)).noted_secs, c.noted)
            << c.day_start;
    }
}

TEST_F(ViewsTest, WeekSumsSevenDaysAndOrdersTotalsBySeconds) {
    put({
        at(0).secs(100).client(5), at(kDay).secs(200).client(3).confirmed(),
        at(2 * kDay).secs(100).client(9), at(6 * kDay).secs(200).client(5),
        at(6 * kDay + 300).secs(50),
        at(7 * kDay).secs(999).client(1),  // the next Monday
    });
    const WeekView week = ok(compute_week_view(store(), kMonday));
    EXPECT_EQ(week.week_start, kMonday);
    ASSERT_EQ(week.days.size(), 7u);
    for (int64_t k = 0; k < 7; ++k) EXPECT_EQ(week.days[k].day_start, kMonday + k * kDay);
    EXPECT_EQ(week.days[1], (DaySummary{kMonday + kDay, 200, 200, 0, 200}));
    EXPECT_EQ(week.days[6], (DaySummary{kMonday + 6 * kDay, 250, 200, 50, 0}));
    EXPECT_EQ(week.noted_secs, 650);
    EXPECT_EQ(week.assigned_secs, 600);
    EXPECT_EQ(week.unassigned_secs, 50);
    EXPECT_EQ(week.confirmed_secs, 200);
    EXPECT_EQ(week.totals, (std::vector<ClientTotal>{{5, 300}, {3, 200}, {9, 100}}));
}

TEST_F(ViewsTest, AFailingDayFailsTheWholeWeek) {
    put({at(0).secs(100).client(5)});
    put_broken_row(kMonday + 3 * kDay + 10);
    auto week = compute_week_view(store(), kMonday);
    ASSERT_FALSE(week.has_value());
    EXPECT_THAT(week.error(), ::testing::HasSubstr("UTF-8"));
    EXPECT_FALSE(compute_day_view(store(), kMonday + 3 * kDay, kUtc).has_value());
    EXPECT_TRUE(compute_day_view(store(), kMonday, kUtc).has_value());
}

TEST_F(ViewsTest, BlockDetailListsProgramsWindowsPlacesAndTimeline) {
    std::vector<ActivitySample> samples;
    // 20 windows of "Editor", window i lasting 100 + i seconds, back to back.
    int64_t t = 0;
    for (int i = 0; i < 20; ++i) {
        samples.push_back(at(t).secs(100 + i).program("Editor").title("w" + std::to_string(i)));
        t += 100 + i;
    }
    samples.push_back(at(t).secs(400).program("Zed").title("same"));
    samples.push_back(at(t + 400).secs(400).program("Abc").title("same"));
    samples.push_back(at(t + 800).secs(50).program("Web").place("hint:7"));
    samples.push_back(at(t + 850).secs(40).program("Web").place("site.example/hint:x"));
    samples.push_back(
        at(t + 890).secs(30).program("Web").place("secret.example").title("s").hidden());
    put(samples);

    const BlockDetail d = ok(compute_block_detail(store(), kMonday, kMonday + kDay));
    EXPECT_EQ(d.programs.size(), 5u);
    EXPECT_EQ(d.programs[0].first, "Editor");
    EXPECT_EQ(d.programs.back(), (std::pair<std::string, int64_t>{"Private", 30}));
    ASSERT_EQ(d.windows.size(), 15u);
    EXPECT_EQ(d.windows[0], (DetailWindow{"Abc", "same", 400}));
    EXPECT_EQ(d.windows[1], (DetailWindow{"Zed", "same", 400}));
    EXPECT_EQ(d.windows[2], (DetailWindow{"Editor", "w19", 119}));
    EXPECT_EQ(d.windows[14].title, "w7");  // w0..w6 have the fewest seconds
    EXPECT_THAT(d.places, ElementsAre(DetailPlace{"site.example/hint:x", 40}));
    ASSERT_EQ(d.timeline.size(), 24u);  // the two untitled "Web" stretches touch
    EXPECT_EQ(d.timeline.back(),
              (TimelineEntry{kMonday + t + 890, kMonday + t + 920, "Private", ""}));
}

TEST_F(ViewsTest, TimelineMergesOnlyTouchingStretchesOfOneWindow) {
    put({
        at(0).secs(60).title("a"), at(60).secs(60).title("a"),  // touching: one entry
        at(121).secs(60).title("a"),                            // one second apart
        at(181).secs(60).title("b"),                            // another window
    });
    const BlockDetail d = ok(compute_block_detail(store(), kMonday, kMonday + 1000));
    EXPECT_THAT(d.timeline, ElementsAre(TimelineEntry{kMonday, kMonday + 120, "Code", "a"},
                                        TimelineEntry{kMonday + 121, kMonday + 181, "Code", "a"},
                                        TimelineEntry{kMonday + 181, kMonday + 241, "Code", "b"}));
}

TEST_F(ViewsTest, RecycleBinNewestDeletionFirst) {
    EXPECT_THAT(ok(compute_recycle_bin(store())), IsEmpty());
    const int64_t ten = kMonday + 10 * 3600, eleven = kMonday + 11 * 3600;
    put_deleted(at(0).secs(60).program("Early"), eleven);
    put_deleted(at(3600).secs(60).program("Middle"), ten);
    put_deleted(at(7200).secs(60).program("Late"), ten);
    put_deleted(at(7260).secs(60).program("Late"), ten + 5);
    put({at(7320).secs(60).program("Live")});
    // Deleted across midnight within 300 s: one block over two days.
    put_deleted(at(kDay - 100).secs(100).program("Night"), ten);
    put_deleted(at(kDay + 100).secs(50).program("Night"), ten);

    const std::vector<RecycledBlock> bin = ok(compute_recycle_bin(store()));
    ASSERT_EQ(bin.size(), 4u);
    EXPECT_EQ(bin[0], (RecycledBlock{kMonday, kMonday + 60, 60, {"Early"}, {}, eleven}));
    EXPECT_EQ(bin[1], (RecycledBlock{kMonday + 7200, kMonday + 7320, 120, {"Late"}, {}, ten + 5}));
    EXPECT_EQ(bin[2],
              (RecycledBlock{kMonday + kDay - 100, kMonday + kDay + 150, 150, {"Night"}, {}, ten}));
    EXPECT_EQ(bin[3].programs, std::vector<std::string>{"Middle"});
}

TEST_F(ViewsTest, RecycledDeletionTimeCoversEveryStretchStartingInTheBlock) {
    // The assigned stretch is a block of its own but starts inside the long
    // one, so its deletion counts for both.
    put_deleted(at(0).secs(600), kMonday + 5000);
    put_deleted(at(100).secs(60).client(5), kMonday + 9000);
    // A block without length holds no start at all.
    put_deleted(at(4000).secs(0), kMonday + 7000);
    const std::vector<RecycledBlock> bin = ok(compute_recycle_bin(store()));
    ASSERT_EQ(bin.size(), 3u);
    EXPECT_EQ(bin[0].start, kMonday + 100);
    EXPECT_EQ(bin[0].deleted_at, kMonday + 9000);
    EXPECT_EQ(bin[1].start, kMonday);
    EXPECT_EQ(bin[1].deleted_at, kMonday + 9000);
    EXPECT_EQ(bin[2].start, kMonday + 4000);
    EXPECT_EQ(bin[2].deleted_at, 0);
}

TEST_F(ViewsTest, SearchNeedsTwoCharacters) {
    put({at(0).title("ab report"), at(600).title("b")});
    for (const char* query : {"", "a", "  a  ", "\u00e9", " \t"}) {
        EXPECT_TRUE(search_too_short(query)) << query;
        EXPECT_THAT(ok(search_activity(store(), query)), IsEmpty()) << query;
    }
    EXPECT_FALSE(search_too_short(" ab "));
    const std::vector<SearchHit> hits = ok(search_activity(store(), "ab"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].title, "ab report");
}

TEST_F(ViewsTest, LastAwayTodayMarksTheReturnWithTheOpenStretch) {
    const int64_t now = kMonday + 12 * 3600;
    const int64_t offset = 0;
    const auto last = [&](std::optional<OpenStretchMark> open) {
        return ok(last_away_today(store(), open, 20, now, offset));
    };
    EXPECT_EQ(last(std::nullopt), std::nullopt);

    put({
        at(9 * 3600).until(kMonday + 11 * 3600).client(4),
        at(10 * 3600).until(kMonday + 11 * 3600).client(6),  // same end, later start: wins
        at(11 * 3600).secs(600),                             // no client
    });
    const int64_t back = kMonday + 11 * 3600 + 600 + 1200;  // after a 20-minute break
    const LastAway want{{kMonday + 11 * 3600 + 600, back}, 6};
    EXPECT_EQ(last(OpenStretchMark{back, now - 20, false}), want);
    // Seen too long ago, private, or begun yesterday: the open stretch marks nothing.
    EXPECT_EQ(last(OpenStretchMark{back, now - 21, false}), std::nullopt);
    EXPECT_EQ(last(OpenStretchMark{back, now, true}), std::nullopt);
    EXPECT_EQ(last(OpenStretchMark{kMonday - 10, now, false}), std::nullopt);

    // A stored stretch after the break is a return too.
    put({at(11 * 3600 + 1800 + 900).secs(60).client(8)});
    EXPECT_EQ(last(std::nullopt),
              (LastAway{{kMonday + 11 * 3600 + 600, kMonday + 11 * 3600 + 2700}, 6}));
}

// The tick's cheap look at the stretches near the window may only say "no
// away period ends here" when the whole day's reading agrees: checked over
// random days of short and long stretches, gaps and overlaps.
TEST(AwayMayEndWithin, NeverRulesOutWhatTheWholeDayAnnounces) {
    std::mt19937 random(26);
    const auto pick = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(random);
    };
    // The time from one stretch's end to the next start: busy, just under or
    // over an away period, plainly away, or overlapping.
    const auto gap = [&] {
        switch (pick(0, 5)) {
            case 0:
                return pick(895, 905);
            case 1:
                return pick(1000, 3000);
            case 2:
                return pick(-100, -1);
            default:
                return pick(0, 30);
        }
    };
    int ruled_out = 0, announced = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<ActivitySample> day;
        int64_t end = kMonday + pick(0, 2000);
        for (int64_t i = 0, count = pick(0, 12); i < count; ++i) {
            const int64_t start = std::max(kMonday, end + gap());
            const int64_t length = pick(0, 3) == 0 ? pick(900, 4000) : pick(0, 60);
            day.push_back(at(start - kMonday).secs(length).s);
            end = std::max(end, start + length);
        }
        // The return: a last stored stretch, or the open stretch's mark.
        const int64_t back = std::max(kMonday, end + gap());
        std::optional<int64_t> returned_at;
        if (pick(0, 1) == 0) {
            returned_at = back;
        } else {
            day.push_back(at(back - kMonday).secs(pick(0, 60)).s);
        }
        std::stable_sort(day.begin(), day.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
        const int64_t now = back + pick(-30, 150);
        const int64_t from = now - 90, to = now + 5;
        std::vector<std::pair<int64_t, int64_t>> near;
        for (const ActivitySample& s : day) {
            if (s.start >= std::max(kMonday, from - kAwaySecs) && s.start <= to)
                near.emplace_back(s.start, s.end);
        }
        const std::optional<LastAway> last = last_away_of(day, returned_at);
        const bool ends_within = last && last->period.end >= from && last->period.end <= to;
        const bool may_end = away_may_end_within(near, returned_at, from, to);
        if (ends_within) {
            ++announced;
            ASSERT_TRUE(may_end) << "round " << round;
        }
        if (!may_end) ++ruled_out;
    }
    EXPECT_GT(announced, 500);
    EXPECT_GT(ruled_out, 1000) << "a busy window is ruled out without the day";
}

namespace {
// kT0 and kDay0 of the engine fixture stand for "now" and "today" there.
class EngineViewsTest : public EngineTest {};
}  // namespace

TEST_F(EngineViewsTest, ViewsShowWhatIsWrittenNotTheOpenStretch) {
    consent();
    ok(side().insert_sample({"Word", "Report", std::nullopt, kT0, kT0 + 60, false}));
    ASSERT_TRUE(engine().observe({"Word", "Report", std::nullopt, kT0 + 100, 0}, {}));
    ASSERT_TRUE(engine().observe({"Word", "Report", std::nullopt, kT0 + 105, 0}, {}));
    EXPECT_EQ(engine().day_view(kDay0, kUtc).value().noted_secs, 60);
    EXPECT_EQ(engine().week_view(kDay0).value().noted_secs, 60);

    ASSERT_TRUE(engine().flush_open_session(kT0 + 110));
    const DayView day = engine().day_view(kDay0, kUtc).value();
    EXPECT_EQ(day.noted_secs, 70);
    ASSERT_EQ(day.blocks.size(), 1u);
    EXPECT_EQ(engine().week_view(kDay0).value().days[0].noted_secs, 70);
    EXPECT_EQ(engine().block_detail(kT0, kT0 + 1000).value().timeline.size(), 2u);
    EXPECT_TRUE(engine().recycle_bin().value().empty());
    EXPECT_TRUE(engine().search(" r ").value().empty());
    EXPECT_EQ(engine().search("report").value().size(), 1u);
}
