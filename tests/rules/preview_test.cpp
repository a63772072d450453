#include "rules/preview.hpp"

#include <gtest/gtest.h>

#include "rules_fixture.hpp"

namespace tidemark {
namespace {

using testing::kUtc;
using testing::ok;

constexpr int64_t kDay = 1'700'006'400;  // a UTC midnight (the tests run at offset 0)

class Preview : public testing::RulesTest {
  protected:
    void SetUp() override { client = add_client("Acme"); }
    Rule title_rule(std::string pattern) {
        return rule_of(RuleKind::TitleKeyword, std::move(pattern), client);
    }
    int64_t client = 0;
};

TEST_F(Preview, CountsTheWeekAndTodayAndNamesTheTopLabels) {
    add_stretch(kDay - 1000, kDay - 900, "code", "report");  // yesterday
    add_stretch(kDay, kDay + 100, "code", "report");         // at midnight: today
    add_stretch(kDay + 200, kDay + 300, "code", "");         // label of its own
    add_stretch(kDay + 400, kDay + 450, "code", "report", std::nullopt, true);  // private
    add_stretch(kDay - 6 * 86400, kDay - 6 * 86400 + 10, "old", "report 6 days");
    add_stretch(kDay - 7 * 86400 + 86399, kDay - 6 * 86400, "older", "report");
    add_stretch(kDay + 1000, kDay + 1010, "bin", "report");
    ok(store().soft_delete_range(kDay + 1000, kDay + 1010, kDay));
    add_stretch(kDay + 86400, kDay + 86500, "tomorrow", "report");

    Rule rule = title_rule("REPORT");
    rule.spec.disabled = true;
    RulePreview p = ok(preview_rule(store(), rule, kDay, kUtc));
    EXPECT_EQ(p.week_secs, 100 + 100 + 10);
    EXPECT_EQ(p.today_secs, 100);
    EXPECT_EQ(p.examples, (std::vector<std::string>{"code: report", "old: report 6 days"}));

    RulePreview programs =
        ok(preview_rule(store(), rule_of(RuleKind::Program, "code", client), kDay, kUtc));
    EXPECT_EQ(programs.examples, (std::vector<std::string>{"code: report", "code"}));
}

TEST_F(Preview, ExactCrossMidnightCase) {
    add_stretch(kDay - 600, kDay + 1200, "code", "report");
    RulePreview p = ok(preview_rule(store(), title_rule("report"), kDay, kUtc));
    EXPECT_EQ(p.week_secs, 1800);
    EXPECT_EQ(p.today_secs, 0);
}

TEST_F(Preview, TiesKeepTheFirstFiveInByteOrderAndNothingCaughtIsEmpty) {
    for (const char* title : {"f task", "b task", "e task", "a task", "d task", "c task"}) {
        static int64_t at = kDay;
        add_stretch(at, at + 60, "p", title);
        at += 60;
    }
    RulePreview p = ok(preview_rule(store(), title_rule("task"), kDay, kUtc));
    EXPECT_EQ(p.examples, (std::vector<std::string>{"p: a task", "p: b task", "p: c task",
                                                    "p: d task", "p: e task"}));
    RulePreview none = ok(preview_rule(store(), title_rule("absent"), kDay, kUtc));
    EXPECT_EQ(none.week_secs, 0);
    EXPECT_EQ(none.today_secs, 0);
    EXPECT_TRUE(none.examples.empty());
}

TEST_F(Preview, ARuleThatDoesNotValidateHasNoPreview) {
    EXPECT_EQ(preview_rule(store(), title_rule("  "), kDay, kUtc).error(),
              "A rule needs some text to look for.");
    EXPECT_EQ(preview_rule(store(), rule_of(RuleKind::Program, "x", 4242), kDay, kUtc).error(),
              "That client is not on the list.");
}

}  // namespace
}  // namespace tidemark
