#include "rules/learning.hpp"

#include <gtest/gtest.h>

#include "rules_fixture.hpp"

namespace tidemark {
namespace {

using testing::kUtc;
using testing::ok;

constexpr int64_t kDay = 1'700'006'400;

class Learning : public testing::RulesTest {
  protected:
    void SetUp() override {
        acme = add_client("Acme");
        globex = add_client("Globex");
    }
    std::optional<int64_t> client_at(int64_t t) {
        for (const ActivitySample& s : ok(store().samples_between(t, t + 1))) return s.client_id;
        return std::nullopt;
    }
    int64_t acme = 0, globex = 0;
};

TEST_F(Learning, ProposalsLeaveOutWhatTheClientHasAndAreMeasuredByTheirPlainRule) {
    add_stretch(kDay + 0, kDay + 600, "code", "budget review");
    add_stretch(kDay + 600, kDay + 700, "code", "budget");
    assign(kDay, kDay + 700, acme);
    const std::vector<Range> ranges = {{kDay, kDay + 700}};
    std::vector<Rule> measured;
    const SecsTaken taken = [&](const Rule& plain) {
        measured.push_back(plain);
        return static_cast<int64_t>(100 * measured.size());
    };

    EXPECT_EQ(ok(propose_rules(store(), ranges, rules(), acme, taken)),
              (std::vector<RuleProposal>{{"title", "budget", 100}, {"title", "review", 200}}));
    EXPECT_EQ(measured, (std::vector<Rule>{plain_rule(RuleKind::TitleKeyword, "budget", acme),
                                           plain_rule(RuleKind::TitleKeyword, "review", acme)}));

    // A disabled rule of the same client in another case suppresses; another client's does not.
    Rule own = rule_of(RuleKind::TitleKeyword, "BUDGET", acme);
    own.spec.disabled = true;
    save(own);
    save(rule_of(RuleKind::TitleKeyword, "review", globex));
    measured.clear();
    EXPECT_EQ(ok(propose_rules(store(), ranges, rules(), acme, taken)),
              (std::vector<RuleProposal>{{"title", "review", 100}}));

    EXPECT_TRUE(ok(propose_rules(store(), {}, rules(), acme, taken)).empty());
}

TEST_F(Learning, AcceptedKindAndPatternAreCheckedFirst) {
    EXPECT_EQ(parse_accepted_rule("titleKeyword", "x", acme).error(),
              "That kind of rule is not known");
    EXPECT_EQ(parse_accepted_rule("Title", "x", acme).error(), "That kind of rule is not known");
    EXPECT_EQ(parse_accepted_rule("title", "   ", acme).error(), "A rule needs some text");
    Rule r = parse_accepted_rule("location", "  shop.example  ", acme).value();
    EXPECT_EQ(r.kind, RuleKind::Location);
    EXPECT_EQ(r.pattern, "shop.example");
    EXPECT_TRUE(is_plain(r));
}

TEST_F(Learning, CaughtBlocksGoWholeToTheClientAndOthersKeepTheirState) {
    // Block 1: one caught stretch and one other; block 2 already has a client;
    // block 3 confirmed; block 4 private only; block 5 nothing caught.
    add_stretch(kDay + 0, kDay + 100, "code", "budget");
    add_stretch(kDay + 100, kDay + 200, "mail", "other");
    add_stretch(kDay + 300, kDay + 400, "code", "budget");
    assign(kDay + 300, kDay + 400, globex);
    add_stretch(kDay + 500, kDay + 600, "code", "budget");
    ok(store().confirm_range(kDay + 500, kDay + 600));
    add_stretch(kDay + 700, kDay + 800, "code", "budget", std::nullopt, true);
    add_stretch(kDay + 900, kDay + 1000, "code", "other");
    const std::vector<BlockSpan> blocks = {{kDay, kDay + 200, false, false},
                                           {kDay + 300, kDay + 400, true, false},
                                           {kDay + 500, kDay + 600, false, true},
                                           {kDay + 700, kDay + 800, false, false},
                                           {kDay + 900, kDay + 1000, false, false}};

    ok(learn_rule(store(), RuleKind::TitleKeyword, "budget", acme));
    Rule rule = parse_accepted_rule("title", " budget ", acme).value();
    const auto day = ok(store().samples_between(kDay, kDay + 86400));
    const std::vector<Range> caught = caught_blocks(rule, day, blocks, kUtc);
    EXPECT_EQ(caught, (std::vector<Range>{{kDay, kDay + 200}}));
    EXPECT_EQ(secs_taken(day, caught), 200);
    ok(assign_blocks(store(), caught, acme));

    EXPECT_EQ(client_at(kDay), acme);
    EXPECT_EQ(client_at(kDay + 100), acme);
    EXPECT_EQ(client_at(kDay + 300), globex);
    EXPECT_EQ(client_at(kDay + 500), std::nullopt);
    EXPECT_EQ(client_at(kDay + 700), std::nullopt);
    EXPECT_EQ(client_at(kDay + 900), std::nullopt);
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0].hits, 1);

    // A range cuts the stretches it crosses, as assigning it splits them.
    EXPECT_EQ(
        secs_taken(day, std::vector<Range>{{kDay + 50, kDay + 150}, {kDay + 950, kDay + 2000}}),
        150);
}

}  // namespace
}  // namespace tidemark
