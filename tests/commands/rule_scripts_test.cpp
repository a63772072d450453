// The rule commands run as scripts through the command harness, against a
// fresh data folder: what the page sends and what it gets back, line by line.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

namespace {

const std::string kRule =
    R"({"id":1,"kind":"program","pattern":"code","clientId":1,"hits":0,"name":"","op":null,)"
    R"("extra":[],"any":false,"except":[],"days":[],"fromMin":null,"toMin":null,"disabled":DIS,)"
    R"("order":0,"projectId":null,"note":null,"activityType":null})";

std::string rule_list(const char* disabled) {
    std::string s = kRule;
    s.replace(s.find("DIS"), 3, disabled);
    return "ok\t[" + s + "]";
}

}  // namespace

TEST(RuleScripts, AcceptingAProposalLearnsTheRuleAndAnswersTheDay) {
    test::Harness h;
    const std::string day = R"("dayStart":1772406000)";
    EXPECT_EQ(
        h.run("accept_rule\t{" + day +
              R"(,"kind":"titleKeyword","pattern":"x","clientId":1})"
              "\n"
              "accept_rule\t{" +
              day +
              R"(,"kind":"title","pattern":" ","clientId":1})"
              "\n"
              "accept_rule\t{" +
              day +
              R"(,"kind":"title","pattern":" wiki ","clientId":1})"
              "\n"
              "list_rules\t{}\n"),
        (Lines{
            "refused\tThat kind of rule is not known",
            "refused\tA rule needs some text",
            R"(ok	{"dayStart":1772406000,"notedSecs":0,"assignedSecs":0,"unassignedSecs":0,)"
            R"("confirmedSecs":0,"blocks":[],"totals":[],"away":[]})",
            R"(ok	[{"id":1,"kind":"titleKeyword","pattern":"wiki","clientId":1,"hits":1,"name":"",)"
            R"("op":null,"extra":[],"any":false,"except":[],"days":[],"fromMin":null,"toMin":null,)"
            R"("disabled":false,"order":0,"projectId":null,"note":null,"activityType":null}])",
        }));
}

TEST(RuleScripts, TheRuleListThroughTheHarness) {
    test::Harness h;
    EXPECT_EQ(
        h.run("@now 1772445600\n"
              "@offset 3600\n"
              "list_rules\t{}\n"
              "save_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\" code \",\"clientId\":1}}\n"
              "save_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\"x\",\"clientId\":1,"
              "\"days\":[6,7]}}\n"
              "save_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\"x\",\"clientId\":999}}\n"
              "enable_rule\t{\"id\":1,\"on\":false}\n"
              "enable_rule\t{\"id\":2,\"on\":true}\n"
              "move_rule\t{\"id\":1,\"up\":true}\n"
              "set_rule_client\t{\"id\":1,\"clientId\":999}\n"
              "set_rule_client\t{\"id\":99,\"clientId\":2}\n"
              "delete_rule\t{\"id\":99}\n"
              "list_rules\t{}\n"),
        (Lines{
            "ok",
            "ok",
            "ok\t[]",
            rule_list("false"),
            "refused\tDays are Monday to Sunday.",
            "refused\tThat client is not on the list.",
            rule_list("true"),
            "refused\tThat rule is gone.",
            rule_list("true"),
            "refused\tThat client is not on the list.",
            "ok\tnull",
            "ok\tnull",
            rule_list("true"),
        }));
}

TEST(RuleScripts, PreviewSuggestionsExportAndImportThroughTheHarness) {
    test::Harness h;
    EXPECT_EQ(
        h.run(
            "@now 1772445600\n"
            "@offset 3600\n"
            "preview_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\"code\",\"clientId\":1}}\n"
            "preview_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\"  \",\"clientId\":1}}\n"
            "propose_rules\t{\"dayStart\":1772406000,\"ranges\":[],\"clientId\":1}\n"
            "suggest_rules_from_history\t{}\n"
            "export_rules\t{}\n"
            "save_rule\t{\"rule\":{\"kind\":\"location\",\"pattern\":\"wiki\",\"clientId\":1}}\n"
            "import_rules\t{\"text\":\"{\\\"rules\\\":[{\\\"clientName\\\":\\\"admin\\\","
            "\\\"kind\\\":"
            "\\\"location\\\",\\\"pattern\\\":\\\"wiki\\\"},{\\\"clientName\\\":\\\"Nobody\\\"}]}"
            "\"}\n"
            "import_rules\t{\"text\":\"[]\"}\n"
            "apply_rules_to_past\t{\"days\":15,\"dryRun\":true}\n"
            "apply_rules_to_past\t{\"days\":14,\"dryRun\":true}\n"),
        (Lines{
            "ok",
            "ok",
            R"(ok	{"todaySecs":0,"weekSecs":0,"examples":[]})",
            "refused\tA rule needs some text to look for.",
            "ok\t[]",
            "ok\t[]",
            R"(ok	"{\n  \"rules\": [],\n  \"tidemarkRules\": 1\n}")",
            R"(ok	[{"id":1,"kind":"location","pattern":"wiki","clientId":1,"hits":0,"name":"","op":null,)"
            R"("extra":[],"any":false,"except":[],"days":[],"fromMin":null,"toMin":null,)"
            R"("disabled":false,"order":0,"projectId":null,"note":null,"activityType":null}])",
            R"(ok	{"added":0,"skipped":["Already have: website or folder contains wiki","No client called \"Nobody\" here"]})",
            "refused\tThat does not look like exported rules.",
            "refused\tPick between 1 and 14 days.",
            R"(ok	{"secs":0,"days":0,"done":false})",
        }));
}
