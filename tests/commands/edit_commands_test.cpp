#include <gtest/gtest.h>

#include "harness.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

namespace {

// 2023-11-14 22:13:20 UTC, with the offset 0: the day starts at 1699920000.
constexpr const char* kStart = "@now 1700000000\n@offset 0\naccept_consent\t{}\n";
constexpr const char* kDay = "1699920000";

std::string observe_editor_for(int secs) {
    std::string script;
    for (int t = 0; t <= secs; t += 5) {
        script +=
            "@now " + std::to_string(1700000000 + t) +
            "\n@observe {\"program\":\"Editor\",\"title\":\"x\",\"location\":null,\"idle\":0}\n";
    }
    return script + "@flush\n";
}

std::string call(const std::string& name, const std::string& args) {
    return name + "\t" + args + "\n";
}

}  // namespace

TEST(EditCommands, RangeListsAreReadWhole) {
    test::Harness h;
    const std::string day = std::string("{\"dayStart\":") + kDay + ",\"ranges\":";
    auto lines =
        h.run(call("delete_sessions", day + "[[100]]}") +
              call("delete_sessions", day + "[{\"from\":100}]}") +
              call("delete_sessions", day + "[[1,2,3]]}") + call("delete_sessions", day + "[]}") +
              call("delete_sessions", day + "[[1700000000,1699999000]]}"));
    EXPECT_EQ(lines, (Lines{
                         "refused\tinvalid args `ranges` for command `delete_sessions`: element 0: "
                         "found an array of 1 values where [from, to] was expected",
                         "refused\tinvalid args `ranges` for command `delete_sessions`: element 0: "
                         "the key `to` is missing",
                         "refused\tinvalid args `ranges` for command `delete_sessions`: element 0: "
                         "found an array of 3 values where [from, to] was expected",
                         std::string("ok\t{\"dayStart\":") + kDay +
                             ",\"notedSecs\":0,\"assignedSecs\":0,\"unassignedSecs\":0,"
                             "\"confirmedSecs\":0,\"blocks\":[],\"totals\":[],\"away\":[]}",
                         "refused\tThat time is not in this day",
                     }));
}

TEST(EditCommands, AssignConfirmAndAddTimeOnAScriptedDay) {
    test::Harness h;
    const std::string day = std::string("{\"dayStart\":") + kDay;
    auto lines = h.run(
        std::string(kStart) + observe_editor_for(60) +
        call("assign", day + ",\"ranges\":[[1700000000,1700000100]],\"clientId\":1}") +
        call("confirm_day", day + "}") +
        call("delete_sessions", day + ",\"ranges\":[{\"from\":1700000000,\"to\":1700000100}]}") +
        call("add_time", day + ",\"from\":1699990000,\"to\":1699990059,\"clientId\":1,"
                               "\"note\":\"\",\"activityType\":\"\"}") +
        call("add_meeting", day + ",\"from\":1699990000,\"to\":1699993600,\"clientId\":2,"
                                  "\"projectId\":null,\"title\":\"Weekly\",\"note\":\"\","
                                  "\"activityType\":\"\"}") +
        call("empty_recycle_bin", "{}") + call("delete_today", "{}"));
    ASSERT_EQ(lines.size(), 37u);
    auto reply = [&](size_t from_end) { return lines[lines.size() - from_end]; };
    EXPECT_NE(reply(7).find("\"assignedSecs\":60,"), std::string::npos) << reply(7);
    EXPECT_NE(reply(7).find("\"clientId\":1,\"projectId\":null,"), std::string::npos) << reply(7);
    EXPECT_NE(reply(6).find("\"confirmedSecs\":60,"), std::string::npos) << reply(6);
    EXPECT_EQ(reply(5),
              "refused\tThat time was confirmed. Take it off its client first, then delete it.");
    EXPECT_EQ(reply(4), "refused\tAdd at least a minute");
    EXPECT_TRUE(reply(3).starts_with("ok\t{\"view\":{\"dayStart\":1699920000,")) << reply(3);
    EXPECT_TRUE(reply(3).ends_with("\"addedSecs\":3600,\"keptSecs\":0}")) << reply(3);
    EXPECT_NE(reply(3).find("\"programs\":[\"Calendar\"],\"titles\":[\"Weekly\"]"),
              std::string::npos);
    EXPECT_EQ(reply(2), "ok\t0");
    EXPECT_EQ(reply(1),
              "ok\t{\"consented\":true,\"pausedUntil\":null,\"running\":true,"
              "\"notedSecsToday\":0,\"needsSignIn\":false}");
}

TEST(EditCommands, OptionalArgumentsAbsentOrNull) {
    test::Harness h;
    const std::string day = std::string("{\"dayStart\":") + kDay;
    auto lines = h.run(call("accept_suggestions", day + "}") +
                       call("accept_suggestions", day + ",\"clientId\":null}") +
                       call("accept_suggestions", day + ",\"clientId\":\"1\"}") +
                       call("set_block_note", day + ",\"from\":0,\"to\":1,\"note\":\"n\"}"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("ok\t{\"dayStart\":1699920000,"));
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2],
              "refused\tinvalid args `clientId` for command `accept_suggestions`: found a "
              "string where a whole number in the signed 64-bit range was expected");
    EXPECT_EQ(lines[3],
              "refused\tinvalid args `activityType` for command `set_block_note`: command "
              "set_block_note missing required key activityType");
}
