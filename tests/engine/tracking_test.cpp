#include <gtest/gtest.h>

#include "engine/state.hpp"
#include "engine_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

// One scripted event at kT0 + at: a sample, the end of tracking (Quit or no
// foreground window), or a day view's flush.
struct Step {
    enum Kind { Sample, Close, Flush } kind = Sample;
    int64_t at = 0;
    std::string program = "Word";
    std::string title = "Report";
    std::optional<std::string> location;
    uint64_t idle = 0;
    std::optional<int64_t> hint;
    bool is_private = false;

    Step& prog(std::string p) {
        program = std::move(p);
        return *this;
    }
    Step& titled(std::string t) {
        title = std::move(t);
        return *this;
    }
    Step& at_place(std::string l) {
        location = std::move(l);
        return *this;
    }
    Step& hinted(int64_t id) {
        hint = id;
        return *this;
    }
    Step& found_private() {
        is_private = true;
        return *this;
    }
};

Step sample(int64_t at) {
    Step s;
    s.at = at;
    return s;
}

struct Row {
    Row(int64_t s, int64_t e, std::string prog = "Word", std::string t = "Report",
        std::optional<std::string> p = std::nullopt, bool priv = false)
        : start(s),
          end(e),
          program(std::move(prog)),
          title(std::move(t)),
          place(std::move(p)),
          is_private(priv) {}
    int64_t start, end;  // relative to kT0
    std::string program;
    std::string title;
    std::optional<std::string> place;
    bool is_private;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "[" << r.start << "," << r.end << ") " << r.program << "|" << r.title << "|"
              << r.place.value_or("-") << (r.is_private ? " private" : "");
}

// Samples of one window every 5 s over [from, to].
std::vector<Step> every5(int64_t from, int64_t to, Step tmpl = {}) {
    std::vector<Step> steps;
    for (int64_t t = from; t <= to; t += 5) {
        tmpl.at = t;
        steps.push_back(tmpl);
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Step other(int64_t at) { return sample(at).prog("Chrome").titled("Mail"); }
Step close_at(int64_t at) {
    Step s = sample(at);
    s.kind = Step::Close;
    return s;
}
Step flush_at(int64_t at) {
    Step s = sample(at);
    s.kind = Step::Flush;
    return s;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Row> want;
};

class Tracking : public EngineTest {
  protected:
    void SetUp() override {
        consent();
        make_engine({"KeePass", "ÄRZTE"});
        set("ignored_programs", R"(["SLACK"])");
    }
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            EngineResult<void> r;
            if (s.kind == Step::Close) {
                r = engine().close_open_session(kT0 + s.at);
            } else if (s.kind == Step::Flush) {
                r = engine().flush_open_session(kT0 + s.at);
            } else {
                r = engine().observe(
                    {s.program, s.title, s.location, kT0 + s.at, s.idle, s.is_private}, s.hint);
            }
            ASSERT_TRUE(r) << r.error();
        }
    }
    std::vector<Row> written() {
        std::vector<Row> out;
        for (const auto& r : rows()) {
            out.push_back(
                {r.start - kT0, r.end - kT0, r.program, r.title, r.path_or_url, r.is_private});
        }
        return out;
    }
};

TEST_F(Tracking, ScriptedSamples) {
    Step idle_growing;
    std::vector<Step> idling;
    for (int64_t t = 0; t <= 185; t += 5) {
        idle_growing.at = t;
        idle_growing.idle = static_cast<uint64_t>(t);
        idling.push_back(idle_growing);
    }
    const std::string site_a = "https://example.com/a", site_b = "https://example.org/b";

    const std::vector<Case> cases = {
        {"steady window writes nothing before five minutes", every5(0, 295), {}},
        {"steady window writes a chunk at five minutes and reopens",
         every5(0, 305) + std::vector{close_at(310)},
         {{0, 300}, {300, 310}}},
        {"switch writes the first window up to the switch",
         every5(0, 25) + std::vector{other(30), close_at(40)},
         {{0, 30}, {30, 35, "Chrome", "Mail"}}},
        {"gap credits one period, then a new stretch even on the same window",
         every5(0, 25) + std::vector{other(65), sample(70), close_at(100)},
         {{0, 30}, {65, 70, "Chrome", "Mail"}, {70, 75}}},
        {"same window after a gap is a new stretch",
         every5(0, 25) + every5(65, 70) + std::vector{close_at(80)},
         {{0, 30}, {65, 75}}},
        {"idle below the limit still counts, reaching it ends the stretch", idling, {{0, 180}}},
        {"closing in the second the stretch opened writes nothing",
         std::vector{sample(0), close_at(0)},
         {}},
        {"a new address is a new place",
         std::vector{sample(0).at_place(site_a), sample(5).at_place(site_b), close_at(9)},
         {{0, 5, "Word", "Report", site_a}, {5, 9, "Word", "Report", site_b}}},
        {"a hint replaces the address",
         std::vector{sample(0).at_place(site_a).hinted(7), close_at(5)},
         {{0, 5, "Word", "Report", "hint:7"}}},
        {"a private window keeps no title, place or hint",
         std::vector{sample(0).titled("Bank - InPrivate").at_place(site_a).hinted(7),
                     sample(5).titled("New Incognito tab"), close_at(8)},
         {{0, 8, "Private", "", std::nullopt, true}}},
        {"a window capture found private is private whatever its title",
         std::vector{sample(0).prog("chromium").titled("Plans - Chromium").found_private(),
                     sample(5).prog("chromium").titled("Plans - Chromium").found_private(),
                     close_at(8)},
         {{0, 8, "Private", "", std::nullopt, true}}},
        {"an excluded program is private, Unicode case folded",
         std::vector{sample(0).prog("keepass"), sample(5).prog("ärzte"), close_at(10)},
         {{0, 10, "Private", "", std::nullopt, true}}},
        {"an ignored program is not noted and ends the open stretch",
         every5(0, 10) + std::vector{sample(15).prog("Slack"), sample(20).prog("slack")},
         {{0, 15}}},
        {"flush writes up to now and the stretch goes on",
         every5(0, 115) + std::vector{flush_at(120), close_at(150)},
         {{0, 120}}},
        {"a clock put back ends the stretch at its last sighting and starts anew",
         every5(3600, 3650) + every5(0, 1200) + std::vector{close_at(1205)},
         {{0, 300}, {300, 600}, {600, 900}, {900, 1200}, {1200, 1205}, {3600, 3650}}},
        {"a clock put back after one sample loses at most that sample",
         std::vector{sample(3600)} + every5(0, 100) + std::vector{close_at(105)},
         {{0, 105}}},
        {"an idle sample or an end with a clock put back keeps the stretch",
         every5(3600, 3650) + std::vector{close_at(0)} + every5(4000, 4020) + std::vector{[] {
             Step s = sample(10);
             s.idle = 500;
             return s;
         }()},
         {{3600, 3650}, {4000, 4020}}},
        {"flush after the window went unseen writes nothing",
         every5(0, 10) + std::vector{flush_at(40)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(side().delete_range(INT64_MIN, INT64_MAX));
        make_engine({"KeePass", "ÄRZTE"});
        run(c.steps);
        EXPECT_EQ(written(), c.want);
    }
}

}  // namespace

namespace {

ForegroundSample word_at(int64_t t) { return {"Word", "Report", std::nullopt, t, 0}; }

TEST_F(EngineTest, SamplesAreNotedOnlyWithConsentSignInAndNoPause) {
    auto feed = [&](int64_t from, int64_t to) {
        for (int64_t t = from; t <= to; t += 5) ASSERT_TRUE(engine().observe(word_at(kT0 + t), {}));
    };
    consent(3);
    feed(0, 20);
    EXPECT_TRUE(rows().empty()) << "consent 3 does not count";

    consent(4);
    engine().set_sign_in_required(true);
    feed(25, 40);
    EXPECT_TRUE(rows().empty()) << "no stored sign-in";

    sign_in();
    feed(45, 60);
    set("paused_until", std::to_string(kT0 + 1000));
    feed(65, 80);  // the first paused sample ends the stretch, the rest write nothing
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].start, kT0 + 45);
    EXPECT_EQ(rows()[0].end, kT0 + 65);

    set("paused_until", std::to_string(kT0 + 85));  // ends at that very second
    feed(85, 90);
    ASSERT_TRUE(engine().close_open_session(kT0 + 92));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(EngineTest, FirstTrackedSamplePurgesPastRetentionThenHourly) {
    consent();
    const int64_t day = 86400;
    auto old_row = [&](int64_t start) {
        ok(side().insert_sample({"Old", "t", std::nullopt, start, start + 60, false}));
    };
    old_row(kT0 - 31 * day);
    old_row(kT0 - 29 * day);
    ASSERT_TRUE(engine().observe(word_at(kT0), {}));
    EXPECT_EQ(rows().size(), 1u);

    old_row(kT0 - 40 * day);
    ASSERT_TRUE(engine().observe(word_at(kT0 + 3595), {}));
    EXPECT_EQ(rows().size(), 3u) << "the next purge waits an hour; the gap wrote [0, 5)";
    ASSERT_TRUE(engine().observe(word_at(kT0 + 3600), {}));
    EXPECT_EQ(rows().size(), 2u) << "the 40-day-old stretch is gone";

    // Retention too large to turn into seconds keeps everything.
    set("retention_days", "9223372036854775807");
    old_row(kT0 - 50 * day);
    ASSERT_TRUE(engine().observe(word_at(kT0 + 7200), {}));
    EXPECT_EQ(rows().size(), 4u) << "nothing purged; the gap wrote [3595, 3605)";
}

TEST_F(EngineTest, RetentionSettingReadsAsDaysAbove0) {
    consent();
    struct Case {
        const char* text;
        int64_t want;
    };
    for (auto c : {Case{"0", 30}, {"-3", 30}, {"x", 30}, {" 7", 30}, {"+7", 7}, {"400", 400}}) {
        set("retention_days", c.text);
        EXPECT_EQ(read_retention_days(side()).value(), c.want) << c.text;
    }
}

TEST_F(EngineTest, StretchWhoseWriteFailsIsWrittenAtTheNextChance) {
    consent();
    for (int64_t t = 0; t <= 25; t += 5) ASSERT_TRUE(engine().observe(word_at(kT0 + t), {}));
    break_writes();
    auto r = engine().observe({"Chrome", "Mail", std::nullopt, kT0 + 30, 0}, {});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("disk is full"), std::string::npos) << r.error();
    EXPECT_FALSE(engine().close_open_session(kT0 + 35))
        << "Chrome's stretch cannot be written either";
    heal_writes();

    ASSERT_TRUE(engine().flush_open_session(kT0 + 40));
    auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(std::tie(stored[0].program, stored[0].start, stored[0].end),
              std::tuple("Word", kT0, kT0 + 30));
    EXPECT_EQ(std::tie(stored[1].program, stored[1].start, stored[1].end),
              std::tuple("Chrome", kT0 + 30, kT0 + 35));
}

}  // namespace
