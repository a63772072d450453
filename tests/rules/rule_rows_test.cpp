#include "rules/rule_rows.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/rule_json.hpp"

using namespace tidemark;

namespace {

class RuleRows : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rule_rows_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        auto opened = open_store((dir_ / "tidemark.db").string());
        ASSERT_TRUE(opened) << opened.error();
        store_.emplace(std::move(*opened));
    }
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    Store& store() { return *store_; }

    // A row written as another version or a hand edit might have left it.
    void insert_raw(std::string_view kind, std::string_view pattern,
                    std::optional<std::string> spec, int64_t client = 1) {
        auto done = store().db().execute(
            "INSERT INTO rule (kind,pattern,client_id,hits,spec) VALUES (?1,?2,?3,0,?4)", kind,
            pattern, client, spec);
        ASSERT_TRUE(done) << done.error();
    }

    std::vector<Rule> loaded() {
        auto rules = load_rules(store());
        EXPECT_TRUE(rules) << rules.error();
        return rules.value_or(std::vector<Rule>{});
    }

    // learn_rule, checking that the rule list it leaves is the one
    // rules_after_learning foretold from the list before.
    void learn(RuleKind kind, std::string_view pattern, int64_t client) {
        Rule plain;
        plain.kind = kind;
        plain.pattern = std::string(pattern);
        plain.client_id = client;
        const std::vector<Rule> foretold = rules_after_learning(loaded(), plain);
        auto learnt = learn_rule(store(), kind, pattern, client);
        ASSERT_TRUE(learnt) << learnt.error();
        EXPECT_EQ(loaded(), foretold) << pattern;
    }

    std::filesystem::path dir_;
    std::optional<Store> store_;
};

Rule rule_of(RuleKind kind, std::string pattern, int64_t client, int64_t order = 0) {
    Rule r;
    r.kind = kind;
    r.pattern = std::move(pattern);
    r.client_id = client;
    r.spec.order = order;
    return r;
}

std::vector<int64_t> ids(const std::vector<Rule>& rules) {
    std::vector<int64_t> out;
    for (const Rule& r : rules) out.push_back(r.id);
    return out;
}

}  // namespace

TEST_F(RuleRows, WrittenRulesReadBackInPrecedenceOrder) {
    Rule full = rule_of(RuleKind::TitleKeyword, "Invoice", 3, -1);
    full.spec.name = "Billing";
    full.spec.op = MatchOp::Is;
    full.spec.extra = {{RuleKind::Meeting, MatchOp::Contains, "weekly"}};
    full.spec.except = {{RuleKind::Program, MatchOp::Is, "notepad"}};
    full.spec.days = {0, 6};
    full.spec.from_min = 1320;
    full.spec.to_min = 360;
    full.spec.disabled = true;
    full.spec.project_id = "42";
    full.spec.note = "n";
    full.spec.activity_type = "t";
    full.hits = 9;  // not written: a new rule starts with no hits

    auto a = write_rule(store(), full);
    auto b = write_rule(store(), rule_of(RuleKind::Location, "a.example", 1, 5));
    auto c = write_rule(store(), rule_of(RuleKind::Program, "code", 2, 0));
    auto d = write_rule(store(), rule_of(RuleKind::Meeting, "standup", 2, 0));
    ASSERT_TRUE(a && b && c && d);
    EXPECT_LT(*c, *d);

    auto rules = loaded();
    EXPECT_EQ(ids(rules), (std::vector<int64_t>{*b, *c, *d, *a}));
    full.id = *a;
    full.hits = 0;
    EXPECT_EQ(rules.back(), full);

    // Updating keeps the stored hits whatever the rule carries.
    ASSERT_TRUE(store().db().execute("UPDATE rule SET hits=4 WHERE id=?1", *c));
    Rule edited = rules[1];
    edited.pattern = "Code";
    edited.hits = 100;
    EXPECT_EQ(write_rule(store(), edited), *c);
    rules = loaded();
    EXPECT_EQ(rules[1].pattern, "Code");
    EXPECT_EQ(rules[1].hits, 4);

    // Ids without a row change nothing and succeed.
    edited.id = 999;
    EXPECT_EQ(write_rule(store(), edited), 999);
    EXPECT_TRUE(update_rule_client(store(), 999, 7));
    EXPECT_TRUE(delete_rule_row(store(), 999));
    EXPECT_EQ(loaded(), rules);

    EXPECT_TRUE(update_rule_client(store(), *c, 7));
    EXPECT_TRUE(delete_rule_row(store(), *b));
    rules = loaded();
    EXPECT_EQ(ids(rules), (std::vector<int64_t>{*c, *d, *a}));
    EXPECT_EQ(rules[0].client_id, 7);
}

TEST_F(RuleRows, UnreadableRowsFallBackOrDropOut) {
    insert_raw("program", "not json", "not json");
    insert_raw("program", "blank", " \n");
    insert_raw("program", "null", std::nullopt);
    insert_raw("program", "bad day", R"({"name":"n","days":[300],"disabled":true,"order":9})");
    insert_raw("title", "title kind", R"({"order":1})");
    insert_raw("Program", "other case", "{}");
    insert_raw("titleKeyword", "json name", "{}");

    auto rules = loaded();
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0].pattern, "title kind");
    EXPECT_EQ(rules[0].kind, RuleKind::TitleKeyword);
    for (size_t i = 1; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].spec, Spec{}) << rules[i].pattern;
        EXPECT_EQ(rules[i].kind, RuleKind::Program);
    }
    EXPECT_EQ(rules[4].pattern, "bad day");

    // A value of the wrong type fails the whole list.
    ASSERT_TRUE(store().db().execute("UPDATE rule SET client_id='abc' WHERE pattern='blank'"));
    EXPECT_FALSE(load_rules(store()));
}

TEST_F(RuleRows, LearningUpdatesOnlyPlainRulesIgnoringAsciiCase) {
    learn(RuleKind::Location, "Shop.Example", 1);
    auto rules = loaded();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].hits, 1);
    auto raw_spec = store().db().select_one("SELECT spec IS NULL FROM rule",
                                            [](const Statement& row) { return row.integer(0); });
    EXPECT_EQ(raw_spec, 1);

    // ASCII case differs: the same rule, new client, one more hit, its own case kept.
    learn(RuleKind::Location, "shop.example", 2);
    rules = loaded();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].pattern, "Shop.Example");
    EXPECT_EQ(rules[0].client_id, 2);
    EXPECT_EQ(rules[0].hits, 2);

    // Another kind, or a case difference outside ASCII, makes a new rule,
    // placed above a rule ordered below the others.
    ASSERT_TRUE(write_rule(store(), rule_of(RuleKind::Program, "late", 5, -1)));
    learn(RuleKind::TitleKeyword, "shop.example", 3);
    learn(RuleKind::TitleKeyword, "Ärger", 3);
    learn(RuleKind::TitleKeyword, "ärger", 4);
    EXPECT_EQ(loaded().size(), 5u);
    EXPECT_EQ(loaded().back().pattern, "late");

    // A rule with settings is never taught; a plain one beside it is.
    Rule named = rule_of(RuleKind::Program, "code", 5);
    named.spec.name = "Coding";
    auto named_id = write_rule(store(), named);
    Rule off = rule_of(RuleKind::Program, "vim", 5);
    off.spec.disabled = true;
    ASSERT_TRUE(named_id && write_rule(store(), off));
    learn(RuleKind::Program, "CODE", 6);
    learn(RuleKind::Program, "vim", 6);
    rules = loaded();
    EXPECT_EQ(rules.size(), 9u);
    for (const Rule& r : rules) {
        if (!is_plain(r)) {
            EXPECT_EQ(r.client_id, 5) << r.pattern;
        }
    }

    // Of two plain rules equal but for ASCII case, the smaller id learns.
    insert_raw("meeting", "Standup", std::nullopt, 1);
    insert_raw("meeting", "STANDUP", std::nullopt, 1);
    learn(RuleKind::Meeting, "standup", 9);
    rules = loaded();
    std::vector<Rule> meetings;
    for (const Rule& r : rules) {
        if (r.kind == RuleKind::Meeting) meetings.push_back(r);
    }
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0].client_id, 9);
    EXPECT_EQ(meetings[1].client_id, 1);
}
