#include "rules/exchange.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "rules_fixture.hpp"

namespace tidemark {
namespace {

using testing::ok;

class Exchange : public testing::RulesTest {
  protected:
    void SetUp() override { acme = add_business_client("Acme", {"p1"}); }
    ImportResult import(const std::string& text) { return ok(import_rules(store(), text)); }
    std::string refusal(const std::string& text) {
        auto r = import_rules(store(), text);
        return r ? "imported" : r.error();
    }
    // An import text of `items` (each a JSON object text).
    static std::string file_of(const std::vector<std::string>& items) {
        std::string out = R"({"rules":[)";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
        return out + "]}";
    }
    int64_t acme = 0;
};

TEST_F(Exchange, EmptyExportIsExactlyThePrettySortedText) {
    EXPECT_EQ(ok(export_rules(store())), "{\n  \"rules\": [],\n  \"tidemarkRules\": 1\n}");
}

TEST_F(Exchange, ExportNamesClientsSortsKeysAndLeavesOutWhatStaysHere) {
    Rule r = rule_of(RuleKind::TitleKeyword, "Zürich \"q\"", acme);
    r.spec.project_id = "p1";
    r.spec.order = 5;
    r.spec.days = {1};
    r.spec.extra = {{RuleKind::Program, MatchOp::Is, "code"}};
    save(r);
    save(rule_of(RuleKind::Program, "orphan", 9999));
    EXPECT_EQ(ok(export_rules(store())), R"({
  "rules": [
    {
      "activityType": null,
      "any": false,
      "clientName": "Acme",
      "days": [
        1
      ],
      "except": [],
      "extra": [
        {
          "field": "program",
          "op": "is",
          "text": "code"
        }
      ],
      "fromMin": null,
      "kind": "titleKeyword",
      "name": "",
      "note": null,
      "op": null,
      "pattern": "Zürich \"q\"",
      "toMin": null
    }
  ],
  "tidemarkRules": 1
})");
}

TEST_F(Exchange, ExportThenImportAddsNothing) {
    save(rule_of(RuleKind::Location, "shop.example", acme));
    Rule named = rule_of(RuleKind::Program, "code", 1);
    named.spec.name = "Admin work";
    save(named);
    const ImportResult again = import(ok(export_rules(store())));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.skipped,
              (std::vector<std::string>{"Already have: website or folder contains shop.example",
                                        "Already have: Admin work"}));
}

TEST_F(Exchange, ItemsArePlacedReadCheckedAndReportedOneByOne) {
    const ImportResult r = import(file_of({
        R"({"clientName":"aCME","kind":"program","pattern":" code ","projectId":"p1","order":4,"hits":9,"id":77,"clientId":3})",
        R"({"clientName":"acme ","kind":"program","pattern":"x"})",
        R"({"clientName":"ÄCME","kind":"program","pattern":"x"})",
        R"(42)",
        R"({"kind":"program","pattern":"x"})",
        R"({"clientName":"Acme","pattern":"x"})",
        R"({"clientName":"Acme","kind":"title","pattern":"x"})",
        R"({"clientName":"Acme","kind":"program","pattern":"  "})",
        R"({"clientName":"Acme","kind":"program","pattern":"CODE"})",
        R"({"clientName":"Acme","kind":"location","pattern":"wiki"})",
        R"({"clientName":"Acme","kind":"location","pattern":"wiki","disabled":true})",
    }));
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{
                             R"(No client called "acme " here)",
                             R"(No client called "ÄCME" here)",
                             R"(No client called "" here)",
                             R"(No client called "" here)",
                             "A rule for Acme could not be read",
                             "A rule for Acme could not be read",
                             "A rule for Acme: A rule needs some text to look for.",
                             "Already have: website or folder contains wiki",
                         }));
    const auto stored = rules();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].pattern, "code");
    EXPECT_EQ(stored[0].client_id, acme);
    EXPECT_EQ(stored[0].hits, 0);
    EXPECT_EQ(stored[0].spec.order, 4);
    EXPECT_EQ(stored[0].spec.project_id, "p1");
    EXPECT_EQ(stored[1].pattern, "CODE");  // labels compare byte for byte
    EXPECT_EQ(stored[2].spec, Spec{});
}

TEST_F(Exchange, TextsThatAreNotExportedRulesAreRefusedWhole) {
    const std::string not_rules = "That does not look like exported rules.";
    for (const char* text : {"", "not json", "[]", "{}", R"({"rules":{}})", R"({"rules":[]} x)"})
        EXPECT_EQ(refusal(text), not_rules) << text;
    EXPECT_EQ(import("  {\"rules\":[],\"tidemarkRules\":\"any\"}\n").added, 0);

    const std::string item = R"({"clientName":"Acme","kind":"program","pattern":"p)";
    std::vector<std::string> items;
    for (int i = 0; i < 201; ++i) items.push_back(item + std::to_string(i) + "\"}");
    EXPECT_EQ(refusal(file_of(items)),
              "That is a lot of rules (over 200). Import fewer at a time.");
    EXPECT_TRUE(rules().empty());
    items.pop_back();
    EXPECT_EQ(import(file_of(items)).added, 200);
}

TEST_F(Exchange, OversizedOrDeepTextsAreRefusedBeforeReading) {
    EXPECT_EQ(refusal(std::string(kMaxImportBytes + 1, ' ')),
              "That text is too long to import: keep it under 1 MiB.");
    const std::string deep =
        R"({"rules":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
    EXPECT_EQ(refusal(deep), "That text is nested too deeply to be exported rules.");
    // Brackets inside strings are not nesting.
    const std::string quoted = R"({"rules":[{"clientName":"Acme","kind":"program","pattern":")" +
                               std::string(100, '[') + R"(\"{"}]})";
    EXPECT_EQ(import(quoted).added, 1);
}

}  // namespace
}  // namespace tidemark
