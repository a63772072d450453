#include <gtest/gtest.h>

#include <memory>

#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "platform/fake/token_protection.hpp"
#include "store/store_fixture.hpp"

namespace tidemark {
namespace {

using testing::ok;

// 2026-03-02 10:00 UTC; the local offset is +1 h, so today starts at 23:00 UTC before.
constexpr int64_t kNow = 1772445600;
constexpr int64_t kOffset = 3600;
constexpr int64_t kToday = 1772409600 - kOffset;

class RuleCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        Store store = ok(open_store((dir_.path() / "tidemark.db").string()));
        acme_ = ok(store.add_client_named("Acme")).id;
        ok(store.insert_sample({"code", "budget", std::nullopt, kToday + 60, kToday + 660, false}));
        ok(store.insert_sample({"code", "budget", std::nullopt, kToday - 30, kToday + 30, false}));
        state_.engine = std::make_shared<Engine>(std::move(store), std::vector<std::string>{},
                                                 TrackingValues{5, 180, 20, 300}, protection_);
        state_.clock = {[] { return kNow; }, [](int64_t) { return kOffset; }};
    }
    CommandAnswer call(std::string_view name, const std::string& args) {
        return dispatch_command(state_, name, CommandArgs::from_text(args));
    }
    std::string acme() const { return std::to_string(acme_); }

    testing::TempDir dir_;
    FakeTokenProtection protection_;
    CommandState state_;
    int64_t acme_ = 0;
};

TEST_F(RuleCommands, EachCommandAnswersItsRecordOrTheEngineSentence) {
    const std::string rule_of_acme =
        R"({"kind":"titleKeyword","pattern":" budget ","clientId":)" + acme() + "}";
    const std::string stored =
        R"({"id":1,"kind":"titleKeyword","pattern":"budget","clientId":)" + acme() +
        R"(,"hits":0,"name":"","op":null,"extra":[],"any":false,"except":[],"days":[],)"
        R"("fromMin":null,"toMin":null,"disabled":DIS,"order":0,"projectId":null,)"
        R"("note":null,"activityType":null})";
    auto with = [&](const char* disabled) {
        std::string s = stored;
        s.replace(s.find("DIS"), 3, disabled);
        return s;
    };
    struct Step {
        std::string name, args;
        CommandAnswer want;
    };
    const std::vector<Step> steps = {
        {"list_rules", "{}", {true, "[]"}},
        {"save_rule",
         "{}",
         {false,
          "invalid args `rule` for command `save_rule`: command save_rule missing required key "
          "rule"}},
        {"save_rule", R"({"rule":{"kind":"title","pattern":"x","clientId":1}})", {false, ""}},
        {"save_rule",
         R"({"rule":{"kind":"program","pattern":"x","clientId":4242}})",
         {false, "That client is not on the list."}},
        {"preview_rule",
         R"({"rule":)" + rule_of_acme.substr(0, rule_of_acme.size() - 1) + R"(,"disabled":true}})",
         {true, R"({"todaySecs":600,"weekSecs":660,"examples":["code: budget"]})"}},
        {"save_rule", R"({"rule":)" + rule_of_acme + "}", {true, "[" + with("false") + "]"}},
        {"enable_rule", R"({"id":1,"on":false})", {true, "[" + with("true") + "]"}},
        {"enable_rule", R"({"id":2,"on":false})", {false, "That rule is gone."}},
        {"move_rule", R"({"id":1,"up":true})", {true, "[" + with("true") + "]"}},
        {"set_rule_client",
         R"({"id":1,"clientId":4242})",
         {false, "That client is not on the list."}},
        {"set_rule_client", R"({"id":77,"clientId":1})", {true, "null"}},
        {"propose_rules",
         R"({"dayStart":)" + std::to_string(kToday) + R"(,"ranges":[[)" +
             std::to_string(kToday + 60) + "," + std::to_string(kToday + 660) +
             R"(]],"clientId":1})",
         {true, R"([{"kind":"title","pattern":"budget","matchingSecs":600}])"}},
        {"suggest_rules_from_history", "{}", {true, "[]"}},
        {"export_rules",
         "{}",
         {true,
          R"("{\n  \"rules\": [\n    {\n      \"activityType\": null,\n      \"any\": false,\n)"
          R"(      \"clientName\": \"Acme\",\n      \"days\": [],\n      \"except\": [],\n)"
          R"(      \"extra\": [],\n      \"fromMin\": null,\n      \"kind\": \"titleKeyword\",\n)"
          R"(      \"name\": \"\",\n      \"note\": null,\n      \"op\": null,\n)"
          R"(      \"pattern\": \"budget\",\n      \"toMin\": null\n    }\n  ],\n)"
          R"(  \"tidemarkRules\": 1\n}")"}},
        {"import_rules",
         R"({"text":"{\"rules\":[{\"clientName\":\"acme\",\"kind\":\"titleKeyword\",\"pattern\":\"budget\"}]}"})",
         {true, R"({"added":0,"skipped":["Already have: window title contains budget"]})"}},
        {"import_rules", R"({"text":"[]"})", {false, "That does not look like exported rules."}},
        {"delete_rule", R"({"id":1})", {true, "null"}},
        {"delete_rule", R"({"id":1})", {true, "null"}},
        {"list_rules", "{}", {true, "[]"}},
    };
    for (const Step& step : steps) {
        const CommandAnswer got = call(step.name, step.args);
        if (step.want.text.empty()) {
            EXPECT_FALSE(got.ok) << step.name << " " << step.args;
        } else {
            EXPECT_EQ(got, step.want) << step.name << " " << step.args;
        }
    }
}

}  // namespace
}  // namespace tidemark
