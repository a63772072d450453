#include "rules/rule_json.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"

using namespace tidemark;

namespace {

nlohmann::json parse(std::string_view text) {
    auto j = parse_json(text);
    EXPECT_TRUE(j.has_value()) << text;
    return j.value_or(nullptr);
}

std::expected<Rule, std::string> read(std::string_view text) { return read_rule(parse(text)); }

Rule full_rule() {
    Rule r;
    r.id = 42;
    r.kind = RuleKind::TitleKeyword;
    r.pattern = "Invoice \"Q3\" — Zürich\n";
    r.client_id = -7;
    r.hits = 3;
    r.spec.name = "Billing";
    r.spec.op = MatchOp::StartsWith;
    r.spec.extra = {{RuleKind::Location, MatchOp::Contains, "erp.example"},
                    {RuleKind::Meeting, MatchOp::Is, "Weekly"}};
    r.spec.any = true;
    r.spec.except = {{RuleKind::Program, MatchOp::Is, "notepad"}};
    r.spec.days = {0, 4, 6};
    r.spec.from_min = 540;
    r.spec.to_min = 1020;
    r.spec.disabled = true;
    r.spec.order = INT64_MIN;
    r.spec.project_id = "p-1";
    r.spec.note = "";
    r.spec.activity_type = "Design";
    return r;
}

}  // namespace

TEST(RuleJson, ReadsRuleObjectsStrictly) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Every case carries the three required keys unless it is about them.
    for (
        auto c : std::vector<Case>{
            {R"({"kind":"program","pattern":"x","clientId":1})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"clientName":"A","zz":[1,{}]})", true},
            {R"({"pattern":"x","clientId":1})", false},
            {R"({"kind":"program","clientId":1})", false},
            {R"({"kind":"program","pattern":"x"})", false},
            {R"(["program","x",1])", false},
            {R"("program")", false},
            // Enumerations: exact names, or {"name": null}.
            {R"({"kind":"title","pattern":"x","clientId":1})", false},
            {R"({"kind":"Program","pattern":"x","clientId":1})", false},
            {R"({"kind":{"meeting":null},"pattern":"x","clientId":1})", true},
            {R"({"kind":{"meeting":1},"pattern":"x","clientId":1})", false},
            {R"({"kind":{},"pattern":"x","clientId":1})", false},
            {R"({"kind":{"meeting":null,"program":null},"pattern":"x","clientId":1})", false},
            {R"({"kind":2,"pattern":"x","clientId":1})", false},
            {R"({"kind":null,"pattern":"x","clientId":1})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"op":{"startsWith":null}})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"op":"StartsWith"})", false},
            // Integers: JSON integers within range only.
            {R"({"kind":"program","pattern":"x","clientId":9223372036854775807})", true},
            {R"({"kind":"program","pattern":"x","clientId":-9223372036854775808})", true},
            {R"({"kind":"program","pattern":"x","clientId":9223372036854775808})", false},
            {R"({"kind":"program","pattern":"x","clientId":-9223372036854775809})", false},
            {R"({"kind":"program","pattern":"x","clientId":1.0})", false},
            {R"({"kind":"program","pattern":"x","clientId":1e2})", false},
            {R"({"kind":"program","pattern":"x","clientId":"1"})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":1440})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":65535})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":65536})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":-1})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":540.0})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"days":[7,255]})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"days":[256]})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"days":[-1]})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"order":-5})", true},
            // Nulls: only for op, fromMin, toMin, projectId, note, activityType.
            {R"({"kind":"program","pattern":"x","clientId":1,"op":null,"fromMin":null,"toMin":null,"projectId":null,"note":null,"activityType":null})",
             true},
            {R"({"kind":"program","pattern":"x","clientId":1,"days":null})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"extra":null})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"name":null})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"any":null})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"order":null})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"id":null})", false},
            {R"({"kind":"program","pattern":null,"clientId":1})", false},
            // Texts and switches.
            {R"({"kind":"program","pattern":"x","clientId":1,"projectId":"123"})", true},
            {R"({"kind":"program","pattern":"x","clientId":1,"projectId":123})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"any":1})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"disabled":"true"})", false},
            // Conditions: object (any key order, extra keys ignored) or exactly three values.
            {R"({"kind":"program","pattern":"x","clientId":1,"extra":[{"text":"a","op":"is","field":"program","why":1}]})",
             true},
            {R"({"kind":"program","pattern":"x","clientId":1,"extra":[["program","is","a"]]})",
             true},
            {R"({"kind":"program","pattern":"x","clientId":1,"extra":[["program","is"]]})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"extra":[["program","is","a","b"]]})",
             false},
            {R"({"kind":"program","pattern":"x","clientId":1,"except":[{"field":"program","op":"is"}]})",
             false},
            {R"({"kind":"program","pattern":"x","clientId":1,"except":["program"]})", false},
            {R"({"kind":"program","pattern":"x","clientId":1,"except":[{"field":"title","op":"is","text":"a"}]})",
             false},
        }) {
        auto r = read(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << c.text << " -> " << (r ? "read" : r.error());
    }
}

TEST(RuleJson, ReadRuleFillsDefaultsAndValues) {
    auto plain = read(R"({"kind":"location","pattern":" a ","clientId":3})");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->id, 0);
    EXPECT_EQ(plain->hits, 0);
    EXPECT_EQ(plain->pattern, " a ");  // taken untrimmed
    EXPECT_TRUE(is_plain(*plain));

    auto r = read(R"({"kind":"titleKeyword","pattern":"p","clientId":3,"op":{"startsWith":null},
                      "extra":[["program","is","code"]],"days":[1,2],"fromMin":60,"toMin":null})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, RuleKind::TitleKeyword);
    EXPECT_EQ(r->spec.op, MatchOp::StartsWith);
    ASSERT_EQ(r->spec.extra.size(), 1u);
    EXPECT_EQ(r->spec.extra[0], (Cond{RuleKind::Program, MatchOp::Is, "code"}));
    EXPECT_EQ(r->spec.days, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(r->spec.from_min, 60);
    EXPECT_EQ(r->spec.to_min, std::nullopt);
}

TEST(RuleJson, FailuresNameTheProblem) {
    struct Case {
        const char* text;
        const char* says;
    };
    for (auto c : std::vector<Case>{
             {R"({"pattern":"x"})", "\"kind\""},
             {R"({"kind":"program","clientId":1})", "\"pattern\""},
             {R"({"kind":"title","pattern":"x","clientId":1})", "\"titleKeyword\""},
             {R"({"kind":"program","pattern":"x","clientId":1,"fromMin":65536})", "0 to 65535"},
             {R"({"kind":"program","pattern":"x","clientId":1,"extra":[["program","is"]]})",
              "\"extra[0]\""},
         }) {
        auto r = read(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
    }
}

TEST(RuleJson, SpecTextReadingCases) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (auto c : std::vector<Case>{
             {"{}", true},
             {"[]", true},
             {" \n\t{} \r\n", true},
             {R"(["only a name"])", true},
             {R"(["",null,[],false,[],[],null,null,false,0,null,null,null])", true},
             {R"(["",null,[],false,[],[],null,null,false,0,null,null,null,1])", false},
             {R"({"unknown":{"a":1,"a":2},"unknown":5})", true},
             {R"({"name":"a","name":"b"})", false},
             {R"({"extra":[{"field":"program","op":"is","text":"a","text":"b"}]})", false},
             {R"({"extra":[{"field":"program","op":"is","text":"a","why":1,"why":2}]})", true},
             {R"({"op":{"is":null,"is":null}})", false},
             {R"({"days":[300]})", false},
             {R"({"name":"a"} x)", false},
             {R"({"name":"a"}{})", false},
             {R"({"name":"a",})", false},
             {"\xEF\xBB\xBF{}", false},
             {"{\"name\":\"\xC3\"}", false},
             {"\"name\"", false},
             {"5", false},
             {"null", false},
             {"", false},
             {R"({"order":9223372036854775807})", true},
             {R"({"order":9223372036854775808})", false},
             {R"({"order":1e2})", false},
             {R"({"fromMin":540.0})", false},
             {R"({"projectId":12})", false},
             {R"({"name":"a"} /* note */)", false},
         }) {
        auto s = read_spec_json(c.text);
        EXPECT_EQ(s.has_value(), c.ok) << c.text << " -> " << (s ? "read" : s.error());
    }
    // Deep nesting is refused rather than allowed to exhaust the stack.
    auto nested = [](size_t depth) {
        return R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"name":"n"})";
    };
    EXPECT_EQ(read_spec_json(nested(100))->name, "n");
    EXPECT_FALSE(read_spec_json(nested(1000000)));

    EXPECT_EQ(read_spec_json("{}"), Spec{});
    EXPECT_EQ(read_spec_json("[]"), Spec{});
    EXPECT_EQ(read_spec_json(R"(["only a name"])")->name, "only a name");
    EXPECT_EQ(read_spec_json(R"({"name":"a","unknown":[1,2]})")->name, "a");
    auto positional = read_spec_json(R"(["n",{"is":null},[["meeting","contains","x"]],true])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->op, MatchOp::Is);
    EXPECT_TRUE(positional->any);
    EXPECT_EQ(positional->extra.at(0).field, RuleKind::Meeting);
}

TEST(RuleJson, DefaultSpecTextIsFixed) {
    EXPECT_EQ(spec_to_json(Spec{}),
              R"({"name":"","op":null,"extra":[],"any":false,"except":[],"days":[],)"
              R"("fromMin":null,"toMin":null,"disabled":false,"order":0,"projectId":null,)"
              R"("note":null,"activityType":null})");
}

TEST(RuleJson, RuleListObjectHasEighteenKeysInOrder) {
    JsonWriter w;
    write_rule_json(w, full_rule());
    EXPECT_EQ(w.str(),
              "{\"id\":42,\"kind\":\"titleKeyword\",\"pattern\":\"Invoice \\\"Q3\\\" — Zürich\\n\","
              "\"clientId\":-7,\"hits\":3,\"name\":\"Billing\",\"op\":\"startsWith\","
              "\"extra\":[{\"field\":\"location\",\"op\":\"contains\",\"text\":\"erp.example\"},"
              "{\"field\":\"meeting\",\"op\":\"is\",\"text\":\"Weekly\"}],\"any\":true,"
              "\"except\":[{\"field\":\"program\",\"op\":\"is\",\"text\":\"notepad\"}],"
              "\"days\":[0,4,6],\"fromMin\":540,\"toMin\":1020,\"disabled\":true,"
              "\"order\":-9223372036854775808,\"projectId\":\"p-1\",\"note\":\"\","
              "\"activityType\":\"Design\"}");
}

TEST(RuleJson, WrittenFormsReadBackUnchanged) {
    const Rule rule = full_rule();
    EXPECT_EQ(read_spec_json(spec_to_json(rule.spec)), rule.spec);

    JsonWriter w;
    write_rule_json(w, rule);
    EXPECT_EQ(read(w.str()), rule);

    const nlohmann::json value = rule_to_value(rule);
    EXPECT_EQ(value.size(), 18u);
    EXPECT_EQ(value, parse(w.str()));
    EXPECT_EQ(read_rule(value), rule);
}

TEST(RuleJson, WritersRepairBrokenTextInsteadOfThrowing) {
    Rule rule;
    rule.pattern = "bad \xC3 byte";
    rule.spec.note = std::string("nul\0here\xFF", 9);
    JsonWriter w;
    EXPECT_NO_THROW(write_rule_json(w, rule));
    EXPECT_TRUE(is_valid_utf8(w.str()));
    auto back = read(w.str());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->pattern, "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(back->spec.note, std::string("nul\0here\xEF\xBF\xBD", 11));
    EXPECT_TRUE(read_spec_json(spec_to_json(rule.spec)));
}

TEST(RuleJson, ReadsRanges) {
    struct Case {
        const char* text;
        std::optional<Range> want;
    };
    for (auto c : std::vector<Case>{
             {"[5,10]", Range{5, 10}},
             {R"({"from":5,"to":10,"other":true})", Range{5, 10}},
             {R"({"to":5,"from":10})", Range{10, 5}},
             {"[-9223372036854775808,9223372036854775807]", Range{INT64_MIN, INT64_MAX}},
             {"[5]", std::nullopt},
             {"[5,10,15]", std::nullopt},
             {R"({"to":10})", std::nullopt},
             {R"({"from":10})", std::nullopt},
             {"[5,10.0]", std::nullopt},
             {R"(["5",10])", std::nullopt},
             {"[5,null]", std::nullopt},
             {"5", std::nullopt},
         }) {
        auto r = read_range(parse(c.text));
        if (c.want) {
            EXPECT_EQ(r, *c.want) << c.text;
        } else {
            EXPECT_FALSE(r) << c.text;
        }
    }
    EXPECT_NE(read_range(parse("{}")).error().find("\"from\""), std::string::npos);
}

TEST(RuleJson, KindTableTexts) {
    EXPECT_EQ(kind_db_name(RuleKind::TitleKeyword), "title");
    for (RuleKind kind : kAllRuleKinds) EXPECT_EQ(kind_from_db_name(kind_db_name(kind)), kind);
    EXPECT_EQ(kind_from_db_name("titleKeyword"), std::nullopt);
    EXPECT_EQ(kind_from_db_name("Program"), std::nullopt);
}
