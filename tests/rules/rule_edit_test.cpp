#include "rules/rule_edit.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "rules_fixture.hpp"

namespace tidemark {
namespace {

using testing::ok;

class RuleEdit : public testing::RulesTest {
  protected:
    void SetUp() override {
        acme = add_business_client("Acme", {"p1", "p2"});
        globex = add_business_client("Globex", {"g1"});
    }
    Rule valid() const { return rule_of(RuleKind::Location, "  shop  ", acme); }
    std::vector<int64_t> orders() {
        std::vector<int64_t> out;
        for (const Rule& r : rules()) out.push_back(r.spec.order);
        return out;
    }
    std::vector<int64_t> ids() {
        std::vector<int64_t> out;
        for (const Rule& r : rules()) out.push_back(r.id);
        return out;
    }
    int64_t acme = 0, globex = 0;
};

Cond cond(std::string text) { return {RuleKind::TitleKeyword, MatchOp::Contains, std::move(text)}; }

TEST_F(RuleEdit, RefusalsComeInOrderWithTheirSentences) {
    struct Case {
        const char* what;
        std::function<void(Rule&)> change;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"blank pattern", [](Rule& r) { r.pattern = " \t\u00a0"; },
         "A rule needs some text to look for."},
        {"blank pattern before a long name",
         [](Rule& r) {
             r.pattern = " ";
             r.spec.name = std::string(61, 'n');
         },
         "A rule needs some text to look for."},
        {"name of 60", [](Rule& r) { r.spec.name = " " + std::string(60, 'n') + " "; }, ""},
        {"name of 60 letters, not bytes",
         [](Rule& r) {
             for (int i = 0; i < 60; ++i) r.spec.name += "é";
         },
         ""},
        {"name of 61", [](Rule& r) { r.spec.name = std::string(61, 'n'); },
         "Keep the rule's name under 60 characters."},
        {"eight extra", [](Rule& r) { r.spec.extra.assign(8, cond("a")); }, ""},
        {"nine extra before their texts", [](Rule& r) { r.spec.extra.assign(9, cond(" ")); },
         "Keep it to 8 extra conditions."},
        {"blank extra text",
         [](Rule& r) {
             r.spec.extra = {cond("a"), cond(" ")};
         },
         "Each of the extra conditions needs some text."},
        {"extras before exceptions",
         [](Rule& r) {
             r.spec.extra = {cond(" ")};
             r.spec.except.assign(9, cond("x"));
         },
         "Each of the extra conditions needs some text."},
        {"nine exceptions", [](Rule& r) { r.spec.except.assign(9, cond("x")); },
         "Keep it to 8 exceptions."},
        {"blank exception", [](Rule& r) { r.spec.except = {cond("")}; },
         "Each of the exceptions needs some text."},
        {"day 7", [](Rule& r) { r.spec.days = {7}; }, "Days are Monday to Sunday."},
        {"overnight window",
         [](Rule& r) {
             r.spec.from_min = 1320;
             r.spec.to_min = 360;
         },
         ""},
        {"whole day window",
         [](Rule& r) {
             r.spec.from_min = 0;
             r.spec.to_min = 1440;
         },
         ""},
        {"from 1440",
         [](Rule& r) {
             r.spec.from_min = 1440;
             r.spec.to_min = 0;
         },
         "Pick both a start and an end time, and make them different."},
        {"to 1441",
         [](Rule& r) {
             r.spec.from_min = 0;
             r.spec.to_min = 1441;
         },
         "Pick both a start and an end time, and make them different."},
        {"equal bounds",
         [](Rule& r) {
             r.spec.from_min = 600;
             r.spec.to_min = 600;
         },
         "Pick both a start and an end time, and make them different."},
        {"one bound", [](Rule& r) { r.spec.from_min = 600; },
         "Pick both a start and an end time, and make them different."},
        {"note of 500 with blanks",
         [](Rule& r) { r.spec.note = "  " + std::string(500, 'x') + "\n"; }, ""},
        {"note of 501", [](Rule& r) { r.spec.note = std::string(501, 'x'); },
         "Keep the note under 500 characters."},
        {"kind of work of 61", [](Rule& r) { r.spec.activity_type = std::string(61, 'x'); },
         "Keep the kind of work under 60 characters."},
        {"unknown client", [](Rule& r) { r.client_id = 9999; }, "That client is not on the list."},
        {"pseudo-client", [](Rule& r) { r.client_id = 1; }, ""},
        {"job of the client", [](Rule& r) { r.spec.project_id = "p2"; }, ""},
        {"job with a trailing blank", [](Rule& r) { r.spec.project_id = "p2 "; },
         "That job does not belong to that client."},
        {"another client's job", [](Rule& r) { r.spec.project_id = "g1"; },
         "That job does not belong to that client."},
    };
    for (const Case& c : cases) {
        Rule r = valid();
        c.change(r);
        auto result = validate_rule(store(), r);
        if (c.message.empty()) {
            EXPECT_TRUE(result) << c.what << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error(), c.message) << c.what;
        }
    }
}

TEST_F(RuleEdit, CleaningTrimsSortsAndDropsEmptyTexts) {
    Rule r = valid();
    r.spec.name = std::string(70, ' ');
    r.spec.extra = {cond("  invoice ")};
    r.spec.days = {6, 0, 6, 2};
    r.spec.note = "   ";
    r.spec.activity_type = " design ";
    r.spec.project_id = "";
    r.spec.order = 7;
    r.hits = 3;
    Rule cleaned = validate_rule(store(), r).value();
    EXPECT_EQ(cleaned.pattern, "shop");
    EXPECT_EQ(cleaned.spec.name, "");
    EXPECT_EQ(cleaned.spec.extra[0].text, "invoice");
    EXPECT_EQ(cleaned.spec.days, (std::vector<uint8_t>{0, 2, 6}));
    EXPECT_EQ(cleaned.spec.note, std::nullopt);
    EXPECT_EQ(cleaned.spec.activity_type, "design");
    EXPECT_EQ(cleaned.spec.project_id, std::nullopt);
    EXPECT_EQ(cleaned.spec.order, 7);
    EXPECT_EQ(cleaned.hits, 3);

    Rule no_days = valid();
    EXPECT_TRUE(validate_rule(store(), no_days).value().spec.days.empty());
}

TEST_F(RuleEdit, SaveStoresTheCleanedRuleAndRefusesAGoneId) {
    auto list = ok(save_rule(store(), valid()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pattern, "shop");

    Rule gone = valid();
    gone.id = list[0].id + 100;
    auto refused = save_rule(store(), gone);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That rule is gone.");
    EXPECT_EQ(rules().size(), 1u);

    Rule bad = valid();
    bad.pattern = "";
    EXPECT_EQ(save_rule(store(), bad).error(), "A rule needs some text to look for.");
}

TEST_F(RuleEdit, EnableSwitchesAndRefusesAGoneId) {
    const int64_t id = save(rule_of(RuleKind::Program, "code", acme));
    EXPECT_TRUE(ok(enable_rule(store(), id, false))[0].spec.disabled);
    EXPECT_FALSE(ok(enable_rule(store(), id, true))[0].spec.disabled);
    EXPECT_EQ(enable_rule(store(), id + 1, true).error(), "That rule is gone.");
}

TEST_F(RuleEdit, AMoveRenumbersEveryRuleAndAnEdgeMoveWritesNothing) {
    Rule a = rule_of(RuleKind::Program, "a", acme);
    a.spec.order = 10;
    Rule b = rule_of(RuleKind::Program, "b", acme);
    b.spec.order = 10;
    Rule c = rule_of(RuleKind::Program, "c", acme);
    c.spec.order = -4;
    const int64_t ia = save(a), ib = save(b), ic = save(c);
    ASSERT_EQ(ids(), (std::vector<int64_t>{ia, ib, ic}));

    ok(move_rule(store(), ia, true));
    ok(move_rule(store(), ic, false));
    EXPECT_EQ(orders(), (std::vector<int64_t>{10, 10, -4}));

    auto moved = ok(move_rule(store(), ib, true));
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(ids(), (std::vector<int64_t>{ib, ia, ic}));
    EXPECT_EQ(orders(), (std::vector<int64_t>{3, 2, 1}));

    ok(move_rule(store(), ib, false));
    EXPECT_EQ(ids(), (std::vector<int64_t>{ia, ib, ic}));
    EXPECT_EQ(move_rule(store(), 999, true).error(), "That rule is gone.");
}

TEST_F(RuleEdit, DeletingAMissingIdSucceeds) { EXPECT_TRUE(delete_rule_row(store(), 12345)); }

TEST_F(RuleEdit, ANewClientMustBeListedAndKeepsOnlyItsOwnJob) {
    Rule r = valid();
    r.pattern = "shop";
    r.spec.project_id = "p1";
    const int64_t id = save(r);

    auto refused = set_rule_client(store(), id, 9999);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That client is not on the list.");
    EXPECT_EQ(rules()[0].client_id, acme);

    ok(set_rule_client(store(), id, globex));
    Rule moved = rules()[0];
    EXPECT_EQ(moved.client_id, globex);
    EXPECT_EQ(moved.spec.project_id, std::nullopt);
    EXPECT_EQ(moved.pattern, "shop");

    // A job the new client also has stays.
    const int64_t initech = add_business_client("Initech", {"p1"});
    Rule again = rules()[0];
    again.spec.project_id = "g1";
    ok(write_rule(store(), again));
    ok(set_rule_client(store(), id, initech));
    EXPECT_EQ(rules()[0].spec.project_id, std::nullopt);
    again = rules()[0];
    again.spec.project_id = "p1";
    ok(write_rule(store(), again));
    ok(set_rule_client(store(), id, acme));
    EXPECT_EQ(rules()[0].spec.project_id, "p1");

    EXPECT_TRUE(set_rule_client(store(), 777, acme));
}

}  // namespace
}  // namespace tidemark
