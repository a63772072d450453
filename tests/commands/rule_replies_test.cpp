#include "commands/rule_replies.hpp"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

TEST(RuleReplies, RecordsKeepTheirKeyOrderAndForms) {
    EXPECT_EQ(rule_preview_reply({{"code: a \"b\""}, 0, 1800}),
              R"({"todaySecs":0,"weekSecs":1800,"examples":["code: a \"b\""]})");
    EXPECT_EQ(rule_proposals_reply({{"title", "budget", 300}, {"location", "a.com", 0}}),
              R"([{"kind":"title","pattern":"budget","matchingSecs":300},)"
              R"({"kind":"location","pattern":"a.com","matchingSecs":0}])");
    EXPECT_EQ(rule_proposals_reply({}), "[]");
    EXPECT_EQ(rule_suggestions_reply({{"title", "alpha", 6, "Acme", 600, 2, 50}}),
              R"([{"kind":"title","pattern":"alpha","clientId":6,"clientName":"Acme",)"
              R"("secs":600,"days":2,"unassignedSecs":50}])");
    EXPECT_EQ(apply_past_reply({120, 2, false}), R"({"secs":120,"days":2,"done":false})");
    EXPECT_EQ(import_result_reply({0, {}}), R"({"added":0,"skipped":[]})");
    EXPECT_EQ(import_result_reply({1, {"Already have: x"}}),
              R"({"added":1,"skipped":["Already have: x"]})");

    Rule r;
    r.id = 3;
    r.kind = RuleKind::TitleKeyword;
    r.pattern = "x";
    r.client_id = 6;
    EXPECT_EQ(rule_list_reply({}), "[]");
    EXPECT_EQ(
        rule_list_reply({r}),
        R"([{"id":3,"kind":"titleKeyword","pattern":"x","clientId":6,"hits":0,"name":"","op":null,)"
        R"("extra":[],"any":false,"except":[],"days":[],"fromMin":null,"toMin":null,)"
        R"("disabled":false,"order":0,"projectId":null,"note":null,"activityType":null}])");
}

}  // namespace
}  // namespace tidemark
