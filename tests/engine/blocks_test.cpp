#include "engine/blocks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/name_totals.hpp"
#include "stretches.hpp"

using namespace tidemark;
using namespace tidemark::testing;
using ::testing::ElementsAre;

namespace {

// Rules that suggest client 1 for "Mail" and client 2 for "Chat".
RuleSet mail_and_chat() {
    return RuleSet({program_rule(1, "Mail", 1), program_rule(2, "Chat", 2)});
}

// The index of the first stretch of each block.
std::vector<size_t> block_firsts(const std::vector<ActivitySample>& samples,
                                 const std::vector<Block>& blocks) {
    std::vector<size_t> firsts;
    for (const Block& b : blocks) {
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].start == b.start) {
                firsts.push_back(i);
                break;
            }
        }
    }
    return firsts;
}

// `b` with only what group_block_edges fills in.
Block edges_of(const Block& b) {
    Block e;
    e.start = b.start;
    e.end = b.end;
    e.noted_secs = b.noted_secs;
    e.client_id = b.client_id;
    e.project_id = b.project_id;
    e.confirmed = b.confirmed;
    return e;
}

}  // namespace

TEST(Blocks, GroupingSplitsWhereTheRulesSay) {
    struct Case {
        const char* name;
        std::vector<ActivitySample> samples;
        std::vector<size_t> firsts;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one stretch", {at(0)}, {0}},
        {"gap of 300 s joins", {at(0).secs(60), at(360)}, {0}},
        {"gap of 301 s splits", {at(0).secs(60), at(361)}, {0, 1}},
        {"A 10 min then B 3 min", back_to_back({{"A", 600}, {"B", 180}}), {0, 1}},
        {"B for 119 s stays", back_to_back({{"A", 600}, {"B", 119}}), {0}},
        {"B for 120 s splits", back_to_back({{"A", 600}, {"B", 120}}), {0, 1}},
        {"A, a minute of B, then C", back_to_back({{"A", 600}, {"B", 60}, {"C", 300}}), {0, 2}},
        {"A, B, A again", back_to_back({{"A", 600}, {"B", 300}, {"A", 600}}), {0, 1, 2}},
        {"a return to the anchor stays", back_to_back({{"A", 600}, {"B", 60}, {"A", 600}}), {0}},
        // 30 s of B followed by 100 s more: the run is 130 s, so B splits at its first stretch.
        {"a run counts its later part",
         back_to_back({{"A", 600}, {"B", 30}, {"B", 100}}, 10),
         {0, 1}},
        {"a run ends at a gap of 301 s",
         {at(0).secs(600).program("A"), at(600).secs(60).program("B"),
          at(961).secs(60).program("B")},
         {0, 2}},
        {"same client, other job", {at(0).client(3).job("j1"), at(60).client(3).job("j2")}, {0, 1}},
        {"same client and job", {at(0).client(3).job("j1"), at(60).client(3).job("j1")}, {0}},
        {"confirmed and not", {at(0).client(3).confirmed(), at(60).client(3)}, {0, 1}},
        {"with and without client", {at(0).client(3), at(60)}, {0, 1}},
        {"other clients", {at(0).client(3), at(60).client(4)}, {0, 1}},
        // Suggestions never share a block across clients; a stretch without
        // one joins the block before it.
        {"suggestions of two clients",
         {at(0).program("Mail"), at(60).program("Code"), at(120).program("Chat")},
         {0, 2}},
        {"same suggestion", {at(0).program("Mail"), at(60).program("Mail").title("x")}, {0}},
        // An assigned long run is never a switch: only client and job split it.
        {"assigned time does not switch",
         {at(0).secs(600).program("A").client(3), at(600).secs(300).program("B").client(3)},
         {0}},
        // A group with a suggestion is never split by a switch.
        {"suggested time does not switch",
         {at(0).secs(600).program("Mail"), at(600).secs(300).program("B")},
         {0}},
    };
    const RuleSet rules = mail_and_chat();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Block> blocks = group_blocks(c.samples, rules, kUtc);
        EXPECT_EQ(block_firsts(c.samples, blocks), c.firsts);
        int64_t noted = 0;
        for (const Block& b : blocks) noted += b.noted_secs;
        int64_t want = 0;
        for (const ActivitySample& s : c.samples) want += s.end - s.start;
        EXPECT_EQ(noted, want);
        // The tidy's lighter grouping cuts the same blocks.
        std::vector<Block> edges;
        for (const Block& b : blocks) edges.push_back(edges_of(b));
        EXPECT_EQ(group_block_edges(c.samples, rules, kUtc), edges);
    }
}

TEST(Blocks, BlockCarriesItsFirstStretchAndLastEndInStartOrder) {
    // The first stretch runs past the second's end: the block ends where the
    // last stretch in start order ends, not at the greatest end.
    const std::vector<ActivitySample> samples = {
        at(0).secs(600).client(5).job("j").confirmed().note("").kind("Design"),
        at(60).secs(60).client(5).job("j").confirmed().note(std::nullopt).kind("Review"),
        at(120).secs(30).client(5).job("j").confirmed().note("call back").title("t").hidden(),
    };
    const std::vector<Block> blocks = group_blocks(samples, mail_and_chat(), kUtc);
    ASSERT_EQ(blocks.size(), 1u);
    const Block& b = blocks[0];
    EXPECT_EQ(b.start, kMonday);
    EXPECT_EQ(b.end, kMonday + 150);
    EXPECT_EQ(b.noted_secs, 690);
    EXPECT_EQ(b.private_secs, 30);
    EXPECT_EQ(b.client_id, 5);
    EXPECT_EQ(b.project_id, "j");
    EXPECT_TRUE(b.confirmed);
    EXPECT_EQ(b.note, "call back");  // an empty note counts as none, private stretches too
    EXPECT_EQ(b.activity_type, "Design");
    EXPECT_THAT(b.programs, ElementsAre("Code"));  // private stretches name nothing
    EXPECT_TRUE(b.titles.empty());
    EXPECT_EQ(b.suggested_client_id, std::nullopt);  // it has a client
}

TEST(Blocks, AllPrivateBlockShowsNothingButItsSeconds) {
    const std::vector<ActivitySample> samples = {at(0).hidden().title("secret"),
                                                 at(60).hidden().hint(7)};
    const Block b = build_block(samples, mail_and_chat(), kUtc);
    EXPECT_EQ(b.noted_secs, 120);
    EXPECT_EQ(b.private_secs, 120);
    EXPECT_TRUE(b.programs.empty());
    EXPECT_TRUE(b.titles.empty());
    EXPECT_EQ(b.suggested_client_id, std::nullopt);
    EXPECT_EQ(b.suggested_because, std::nullopt);
}

TEST(Blocks, SuggestionTieBreaks) {
    const RuleSet rules(
        {program_rule(12, "Mail", 9), program_rule(5, "Chat", 9), program_rule(20, "Docs", 4)});
    const std::string mail_label = rule_label(rules.rules()[0]);
    const std::string chat_label = rule_label(rules.rules()[1]);
    struct Case {
        const char* name;
        std::vector<ActivitySample> group;
        std::optional<int64_t> client, rule;
        std::optional<std::string> because;
    };
    const std::vector<Case> cases = {
        {"clients 7 and 3 with equal seconds: the lower id",
         {at(0).hint(7), at(60).hint(3)},
         3,
         std::nullopt,
         std::string(kHintReason)},
        {"more seconds beat a lower id",
         {at(0).hint(3), at(60).secs(61).hint(7)},
         7,
         std::nullopt,
         std::string(kHintReason)},
        {"a hint beats a rule of equal seconds",
         {at(0).program("Mail"), at(60).hint(9)},
         9,
         std::nullopt,
         std::string(kHintReason)},
        {"rules 12 and 5 with equal seconds: rule 5",
         {at(0).program("Mail"), at(60).program("Chat")},
         9,
         5,
         chat_label},
        {"the rule with more seconds",
         {at(0).secs(61).program("Mail"), at(61).program("Chat")},
         9,
         12,
         mail_label},
        {"no match", {at(0).program("Other")}, std::nullopt, std::nullopt, std::nullopt},
        {"only unassigned stretches suggest",
         {at(0).program("Docs").client(1)},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Block b = build_block(c.group, rules, kUtc);
        EXPECT_EQ(b.suggested_client_id, c.client);
        EXPECT_EQ(b.suggested_rule_id, c.rule);
        EXPECT_EQ(b.suggested_because, c.because);
    }
}

TEST(Blocks, HintsSuggestWithoutRulesButTheRecycleBinNeverSuggests) {
    const std::vector<ActivitySample> live = {at(0).hint(7)};
    const std::vector<Block> blocks = group_blocks(live, RuleSet(), kUtc);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].suggested_client_id, 7);

    DeletedSample gone;
    static_cast<ActivitySample&>(gone) = at(0).hint(7).program("Mail");
    const std::vector<Block> binned = group_blocks_without_suggestions(std::vector{gone});
    ASSERT_EQ(binned.size(), 1u);
    EXPECT_EQ(binned[0].suggested_client_id, std::nullopt);
    EXPECT_EQ(binned[0].suggested_because, std::nullopt);
}

TEST(Blocks, NameTotalsOfManyNamesKeepFirstSeenOrderAndStartAfreshWhenTaken) {
    // Forty names, more than are looked up by a plain scan, added in three rounds.
    NameTotals totals;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i * 7 % 40));
    for (int round = 0; round < 3; ++round) {
        for (const std::string& name : names) totals.add(name, std::stoll(name.substr(1)) + 1);
    }
    NameTotals copy = totals;
    const std::vector<NamedSeconds> taken = totals.take();
    ASSERT_EQ(taken.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(taken[i].name, names[i]);
        EXPECT_EQ(taken[i].secs, 3 * (std::stoll(names[i].substr(1)) + 1));
    }
    EXPECT_THAT(copy.top(3), ElementsAre("n39", "n38", "n37"));

    for (NameTotals* emptied : {&totals, &copy}) {
        emptied->add(names[5], 2);
        emptied->add("new", 1);
        const std::vector<NamedSeconds> again = emptied->take();
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[0].name, names[5]);
        EXPECT_EQ(again[0].secs, 2);
        EXPECT_EQ(again[1].name, "new");
    }
}

TEST(Blocks, TopSecondsKeepsTheLargestByNameOnTies) {
    const auto top = [](const std::vector<std::pair<std::string, int64_t>>& adds, size_t n) {
        NameTotals totals;
        for (const auto& [name, secs] : adds) totals.add(name, secs);
        return totals.top(n);
    };
    EXPECT_THAT(top({{"c", 10}, {"b", 30}, {"a", 10}, {"d", 5}, {"Word", 10}, {"excel", 10}}, 5),
                ElementsAre("b", "Word", "a", "c", "excel"));
    EXPECT_THAT(top({{"x", 1}}, 3), ElementsAre("x"));
    EXPECT_TRUE(top({}, 3).empty());
    EXPECT_THAT(top({{"b", 5}, {"a", 4}, {"b", -2}, {"a", 1}}, 5), ElementsAre("a", "b"));

    // Six programs in one block: the least is left out; titles keep three.
    std::vector<ActivitySample> group;
    const std::vector<std::pair<std::string, int64_t>> programs = {
        {"P1", 60}, {"P2", 50}, {"P3", 40}, {"P4", 30}, {"P6", 20}, {"P5", 20}};
    int64_t t = 0;
    for (const auto& [name, secs] : programs) {
        group.push_back(at(t).secs(secs).program(name).title("T" + name));
        t += secs;
    }
    const Block b = build_block(group, RuleSet(), kUtc);
    EXPECT_THAT(b.programs, ElementsAre("P1", "P2", "P3", "P4", "P5"));
    EXPECT_THAT(b.titles, ElementsAre("TP1", "TP2", "TP3"));
}

TEST(Blocks, ClientTotalsByClientIdIncludingPrivateTime) {
    const std::vector<ActivitySample> samples = {
        at(0).secs(100).client(9), at(100).secs(50), at(150).secs(20).client(2).hidden(),
        at(170).secs(30).client(9), at(200).secs(5).client(2)};
    EXPECT_EQ(client_totals(samples), (std::vector<ClientTotal>{{2, 25}, {9, 130}}));
    EXPECT_TRUE(client_totals({}).empty());
}

TEST(Blocks, AwayPeriodsFromTheLatestEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> spans;
        std::vector<AwayPeriod> want;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one stretch", {{0, 60}}, {}},
        {"899 s is no period", {{0, 60}, {959, 1000}}, {}},
        {"900 s is a period", {{0, 60}, {960, 1000}}, {{kMonday + 60, kMonday + 960}}},
        {"a long stretch covers later short ones",
         {{0, 5000}, {1000, 1060}, {3000, 3060}, {5900, 6000}},
         {{kMonday + 5000, kMonday + 5900}}},
        {"out of order input is ordered first",
         {{2000, 2100}, {0, 100}},
         {{kMonday + 100, kMonday + 2000}}},
        {"equal starts order by end",
         {{100, 200}, {100, 150}, {1100, 1200}},
         {{kMonday + 200, kMonday + 1100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ActivitySample> samples;
        for (auto [start, end] : c.spans) samples.push_back(at(start).until(kMonday + end));
        EXPECT_EQ(away_periods(samples), c.want);
    }
}
