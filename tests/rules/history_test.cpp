#include "rules/history.hpp"

#include <gtest/gtest.h>

#include "rules_fixture.hpp"

namespace tidemark {
namespace {

using testing::kUtc;
using testing::ok;

constexpr int64_t kToday = 1'700'006'400;
constexpr int64_t kDaySecs = 86400;

class History : public testing::RulesTest {
  protected:
    void SetUp() override {
        acme = add_client("Acme");
        globex = add_client("Globex");
    }
    // Assigned time with one title word on day `day` (0 today, -1 yesterday...).
    void worked(int64_t day, int64_t secs, const std::string& title, int64_t client,
                std::optional<std::string> place = std::nullopt) {
        const int64_t start = kToday + day * kDaySecs + next_[day];
        next_[day] += secs;
        add_stretch(start, start + secs, "prog", title, std::move(place));
        assign(start, start + secs, client);
    }
    std::vector<RuleSuggestion> suggest() {
        return ok(suggest_rules_from_history(store(), kToday, kUtc, 14));
    }
    std::vector<std::string> patterns() {
        std::vector<std::string> out;
        for (const auto& s : suggest()) out.push_back(s.kind + ":" + s.pattern);
        return out;
    }
    int64_t acme = 0, globex = 0;
    std::map<int64_t, int64_t> next_;
};

TEST_F(History, SuggestsAPatternOfTwoDaysTenMinutesAndMostOfItsTime) {
    worked(0, 300, "alpha", acme, "https://www.shop.example/a");
    worked(-13, 300, "alpha", acme, "https://shop.example/b");
    add_stretch(kToday + 5000, kToday + 5050, "prog", "alpha");  // open time it would catch
    add_stretch(kToday - 14 * kDaySecs, kToday - 13 * kDaySecs, "prog", "alpha");  // outside
    const auto found = suggest();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (RuleSuggestion{"title", "alpha", acme, "Acme", 600, 2, 50}));
    EXPECT_EQ(found[1], (RuleSuggestion{"location", "shop.example", acme, "Acme", 600, 2, 0}));
}

TEST_F(History, Thresholds) {
    worked(0, 5000, "oneday", acme);                                  // one day only
    worked(0, 299, "short", acme), worked(-1, 300, "short", acme);    // 599 s
    worked(0, 300, "enough", acme), worked(-1, 300, "enough", acme);  // 600 s
    worked(0, 425, "share", acme), worked(-1, 425, "share", acme);    // 850 of 1000
    worked(0, 150, "share", globex);
    worked(0, 424, "shy", acme), worked(-1, 425, "shy", acme);  // 849 of 1000
    worked(0, 151, "shy", globex);
    worked(0, 400, "tied", acme), worked(-1, 400, "tied", acme);  // equal seconds
    worked(0, 400, "tied", globex), worked(-1, 400, "tied", globex);
    add_stretch(kToday + 80000, kToday + 81000, "prog", "private", std::nullopt, true);
    assign(kToday + 80000, kToday + 81000, acme);
    worked(-2, 400, "hinted", acme, "hint:1"), worked(-3, 400, "hinted", acme, "hint:1");
    EXPECT_EQ(patterns(),
              (std::vector<std::string>{"title:share", "title:hinted", "title:enough"}));
}

TEST_F(History, AnyRuleOfTheKindOrAMissingBestClientStopsAPattern) {
    for (const char* word : {"covered", "other", "gone"}) {
        worked(0, 400, word, acme), worked(-1, 400, word, acme);
    }
    Rule r = rule_of(RuleKind::TitleKeyword, "COVERED", globex);
    r.spec.disabled = true;
    r.spec.name = "with settings";
    save(r);
    save(rule_of(RuleKind::Location, "other", globex));  // another kind does not count
    const int64_t temp = add_client("Temp");
    worked(-2, 900, "gone", temp), worked(-3, 900, "gone", temp);
    ok(store().db().execute("DELETE FROM client WHERE id=?1", temp));
    EXPECT_EQ(patterns(), (std::vector<std::string>{"title:other"}));
}

TEST_F(History, KeepsTheTwentyWithMostSeconds) {
    for (int i = 0; i < 22; ++i) {
        const std::string word = "word" + std::string(1, static_cast<char>('a' + i));
        worked(0, 300 + i, word, acme), worked(-1, 300, word, acme);
    }
    const auto found = suggest();
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(found.front().pattern, "wordv");
    EXPECT_EQ(found.back().pattern, "wordc");
}

TEST_F(History, ApplyWalksNewestFirstAndKeepsDaysDoneBeforeAFailure) {
    EXPECT_EQ(check_past_days(0), "Pick between 1 and 14 days.");
    EXPECT_EQ(check_past_days(15), "Pick between 1 and 14 days.");
    EXPECT_EQ(check_past_days(1), std::nullopt);

    std::vector<int64_t> seen;
    auto counted = ok(apply_rules_to_past(store(), kToday, 14, true, [&](int64_t day, bool dry) {
        EXPECT_TRUE(dry);
        seen.push_back(day);
        return std::expected<int64_t, std::string>(day == kToday - kDaySecs ? 0 : 10);
    }));
    ASSERT_EQ(seen.size(), 14u);
    EXPECT_EQ(seen.front(), kToday);
    EXPECT_EQ(seen.back(), kToday - 13 * kDaySecs);
    EXPECT_EQ(counted.secs, 130);
    EXPECT_EQ(counted.days, 13);
    EXPECT_FALSE(counted.done);

    // Each day writes a stretch; the third day writes and then fails.
    auto failed = apply_rules_to_past(store(), kToday, 5, false, [&](int64_t day, bool) {
        auto written = store().insert_sample({"p", "t", std::nullopt, day, day + 10, false});
        if (!written) return std::expected<int64_t, std::string>(std::unexpected(written.error()));
        if (day == kToday - 2 * kDaySecs)
            return std::expected<int64_t, std::string>(std::unexpected("disk full"));
        return std::expected<int64_t, std::string>(10);
    });
    EXPECT_EQ(failed.error(), "disk full");
    EXPECT_EQ(ok(store().samples_between(kToday - 5 * kDaySecs, kToday + kDaySecs)).size(), 2u);
    EXPECT_EQ(apply_rules_to_past(store(), kToday, 0, false, nullptr).error(),
              "Pick between 1 and 14 days.");
}

}  // namespace
}  // namespace tidemark
