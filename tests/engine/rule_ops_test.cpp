#include <gtest/gtest.h>

#include <map>

#include "engine_fixture.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {
namespace {

using testing::kDay0;
using testing::kUtc;
using testing::ok;

class RuleOps : public testing::EngineTest {
  protected:
    void stretch(int64_t from, int64_t to, const std::string& program, const std::string& title) {
        ok(side().insert_sample({program, title, std::nullopt, kDay0 + from, kDay0 + to, false}));
    }
    std::optional<int64_t> client_at(int64_t t) {
        for (const ActivitySample& s : ok(side().samples_between(kDay0 + t, kDay0 + t + 1)))
            return s.client_id;
        return std::nullopt;
    }
};

TEST_F(RuleOps, AcceptingAProposalLearnsAPlainRuleAndGivesTheCaughtBlocksWhole) {
    const int64_t acme = ok(side().add_client_named("Acme")).id;
    const int64_t globex = ok(side().add_client_named("Globex")).id;
    // One block: a caught stretch with a short switch to mail inside it.
    stretch(36000, 36300, "code", "Budget sheet");
    stretch(36300, 36330, "mail", "inbox");
    stretch(36330, 36600, "code", "notes");
    // Far apart: one block nothing catches, one that already has a client.
    stretch(40000, 40300, "code", "notes");
    stretch(50000, 50300, "code", "budget");
    ok(side().assign_range(kDay0 + 50000, kDay0 + 50300, globex, std::nullopt));

    EXPECT_EQ(engine().accept_rule(kDay0, kUtc, "titleKeyword", "budget", acme).error(),
              "That kind of rule is not known");
    EXPECT_EQ(engine().accept_rule(kDay0, kUtc, "title", "   ", acme).error(),
              "A rule needs some text");
    EXPECT_TRUE(ok(engine().list_rules()).empty());

    const DayView day = ok(engine().accept_rule(kDay0, kUtc, "title", " budget ", acme));
    EXPECT_EQ(day.day_start, kDay0);
    EXPECT_EQ(client_at(36000), acme);
    EXPECT_EQ(client_at(36300), acme);
    EXPECT_EQ(client_at(36330), acme);
    EXPECT_EQ(client_at(40000), std::nullopt);
    EXPECT_EQ(client_at(50000), globex);
    EXPECT_EQ(day.assigned_secs, 600 + 300);

    const auto rules = ok(engine().list_rules());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].pattern, "budget");
    EXPECT_EQ(rules[0].kind, RuleKind::TitleKeyword);
    EXPECT_EQ(rules[0].hits, 1);
    EXPECT_TRUE(is_plain(rules[0]));
}

// The figure a proposal shows is the time accepting it then puts on the
// client: the whole blocks its rule catches, not only the caught stretches.
TEST_F(RuleOps, AProposalsFigureIsWhatAcceptingItTakes) {
    const int64_t acme = ok(side().add_client_named("Acme")).id;
    const int64_t globex = ok(side().add_client_named("Globex")).id;
    Rule notes;
    notes.kind = RuleKind::TitleKeyword;
    notes.pattern = "notes";
    notes.client_id = globex;
    ok(engine().save_rule(notes));
    // Just given to Acme.
    stretch(30000, 30300, "code", "Budget sheet");
    ok(side().assign_range(kDay0 + 30000, kDay0 + 30300, acme, std::nullopt));
    // Open: one caught stretch among others, one suggested to Globex.
    stretch(36000, 36120, "code", "Budget sheet");
    stretch(36120, 36150, "mail", "inbox");
    stretch(36150, 36600, "code", "notes");
    stretch(36600, 36700, "mail", "inbox");
    // Far apart, nothing caught.
    stretch(40000, 40300, "code", "plan");

    const auto proposals =
        ok(engine().propose_rules(kDay0, kUtc, {{kDay0 + 30000, kDay0 + 30300}}, acme));
    const auto budget = std::ranges::find_if(
        proposals, [](const RuleProposal& p) { return p.pattern == "budget"; });
    ASSERT_NE(budget, proposals.end());
    const int64_t before = ok(engine().day_view(kDay0, kUtc)).assigned_secs;
    const DayView after = ok(engine().accept_rule(kDay0, kUtc, "title", "budget", acme));
    EXPECT_GT(budget->matching_secs, 120);
    EXPECT_EQ(budget->matching_secs, after.assigned_secs - before);
}

// After one proposal is taken, asking again for the same time measures the
// others on what is left open: the page shows these figures in place of the
// first ones.
TEST_F(RuleOps, AskedAgainAfterAnAcceptTheOthersCountOnlyWhatIsStillOpen) {
    const int64_t acme = ok(side().add_client_named("Acme")).id;
    stretch(30000, 30300, "code", "Budget invoice");
    ok(side().assign_range(kDay0 + 30000, kDay0 + 30300, acme, std::nullopt));
    stretch(36000, 36300, "code", "Budget invoice");
    const std::vector<Range> given{{kDay0 + 30000, kDay0 + 30300}};
    const auto figures = [&] {
        std::map<std::string, int64_t> out;
        for (const RuleProposal& p : ok(engine().propose_rules(kDay0, kUtc, given, acme)))
            out[p.pattern] = p.matching_secs;
        return out;
    };

    EXPECT_EQ(figures(), (std::map<std::string, int64_t>{{"budget", 300}, {"invoice", 300}}));
    ok(engine().accept_rule(kDay0, kUtc, "title", "budget", acme));
    EXPECT_EQ(figures(), (std::map<std::string, int64_t>{{"invoice", 0}}));
}

TEST_F(RuleOps, RuleListOperationsGoThroughTheEngine) {
    const int64_t acme = ok(side().add_client_named("Acme")).id;
    Rule r;
    r.kind = RuleKind::Program;
    r.pattern = " code ";
    r.client_id = acme;
    const auto saved = ok(engine().save_rule(r));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(engine().set_rule_client(saved[0].id, 4242).error(),
              "That client is not on the list.");
    EXPECT_TRUE(ok(engine().enable_rule(saved[0].id, false))[0].spec.disabled);
    EXPECT_EQ(ok(engine().preview_rule(r, kDay0, kUtc)).week_secs, 0);
    EXPECT_EQ(ok(engine().import_rules(ok(engine().export_rules()))).added, 0);
    ok(engine().delete_rule(saved[0].id));
    EXPECT_TRUE(ok(engine().list_rules()).empty());
}

TEST_F(RuleOps, ApplyingRulesToPastDaysCountsDryAndGivesNewestFirst) {
    const int64_t acme = ok(side().add_client_named("Acme")).id;
    Rule r;
    r.kind = RuleKind::TitleKeyword;
    r.pattern = "budget";
    r.client_id = acme;
    ok(engine().save_rule(r));
    stretch(36000, 36300, "code", "budget");                            // today
    stretch(36000 - 86400, 36200 - 86400, "code", "budget");            // yesterday
    stretch(36000 - 14 * 86400, 36100 - 14 * 86400, "code", "budget");  // outside 14 days

    for (int64_t days : {0, 15}) {
        EXPECT_EQ(engine().apply_rules_to_past(kDay0, kUtc, days, false).error(),
                  "Pick between 1 and 14 days.");
    }
    ApplyPastResult dry = ok(engine().apply_rules_to_past(kDay0, kUtc, 14, true));
    EXPECT_EQ(std::tie(dry.secs, dry.days, dry.done),
              std::make_tuple(int64_t{500}, int64_t{2}, false));
    EXPECT_EQ(client_at(36000), std::nullopt);

    ApplyPastResult today = ok(engine().apply_rules_to_past(kDay0, kUtc, 1, false));
    EXPECT_EQ(std::tie(today.secs, today.days, today.done),
              std::make_tuple(int64_t{300}, int64_t{1}, true));
    EXPECT_EQ(client_at(36000), acme);
    EXPECT_EQ(client_at(36000 - 86400), std::nullopt);

    ApplyPastResult rest = ok(engine().apply_rules_to_past(kDay0, kUtc, 14, false));
    EXPECT_EQ(std::tie(rest.secs, rest.days), std::make_tuple(int64_t{200}, int64_t{1}));
    EXPECT_EQ(client_at(36000 - 86400), acme);
    EXPECT_EQ(client_at(36000 - 14 * 86400), std::nullopt);
}

}  // namespace
}  // namespace tidemark
