#include "commands/replies.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

TEST(Replies, DayViewKeepsEveryKeyInOrder) {
    DayView empty;
    empty.day_start = -3600;  // before 1970: a minus sign
    EXPECT_EQ(reply_json(empty),
              R"({"dayStart":-3600,"notedSecs":0,"assignedSecs":0,"unassignedSecs":0,)"
              R"("confirmedSecs":0,"blocks":[],"totals":[],"away":[]})");

    DayView day;
    day.day_start = 1699916400;
    day.noted_secs = 130;
    day.assigned_secs = 100;
    day.unassigned_secs = 30;
    Block bare;
    bare.start = 1;
    bare.end = 31;
    bare.noted_secs = 30;
    Block full;
    full.start = 40;
    full.end = 140;
    full.noted_secs = 100;
    full.client_id = 7;
    full.project_id = "j-1";
    full.suggested_client_id = 8;
    full.suggested_rule_id = 9;
    full.suggested_because = "title holds \"x\"";
    full.confirmed = true;
    full.programs = {"Editor", "Mail"};
    full.titles = {"Q\\3\t\n\x01/é"};
    full.private_secs = 5;
    full.note = "n";
    full.activity_type = "review";
    day.blocks = {bare, full};
    day.totals = {{7, 100}};
    day.away = {{31, 40}};
    EXPECT_EQ(reply_json(day),
              R"({"dayStart":1699916400,"notedSecs":130,"assignedSecs":100,"unassignedSecs":30,)"
              R"("confirmedSecs":0,"blocks":[)"
              R"({"start":1,"end":31,"notedSecs":30,"clientId":null,"projectId":null,)"
              R"("suggestedClientId":null,"suggestedRuleId":null,"suggestedBecause":null,)"
              R"("confirmed":false,"programs":[],"titles":[],"privateSecs":0,"note":null,)"
              R"("activityType":null},)"
              R"({"start":40,"end":140,"notedSecs":100,"clientId":7,"projectId":"j-1",)"
              R"("suggestedClientId":8,"suggestedRuleId":9,"suggestedBecause":"title holds \"x\"",)"
              R"("confirmed":true,"programs":["Editor","Mail"],"titles":["Q\\3\t\n\u0001/é"],)"
              R"("privateSecs":5,"note":"n","activityType":"review"}],)"
              R"("totals":[{"clientId":7,"secs":100}],"away":[{"start":31,"end":40}]})");
}

TEST(Replies, WeekDetailBinAndSmallRecords) {
    WeekView week;
    week.week_start = 100;
    week.days = {DaySummary{100, 5, 4, 1, 2}};
    week.noted_secs = 5;
    week.totals = {{3, 4}};
    EXPECT_EQ(reply_json(week),
              R"({"weekStart":100,"days":[{"dayStart":100,"notedSecs":5,"assignedSecs":4,)"
              R"("unassignedSecs":1,"confirmedSecs":2}],"notedSecs":5,"assignedSecs":0,)"
              R"("unassignedSecs":0,"confirmedSecs":0,"totals":[{"clientId":3,"secs":4}]})");

    BlockDetail detail;
    detail.programs = {{"Editor", 60}};
    detail.windows = {{"Editor", "a.txt", 60}};
    detail.places = {{"example.com", 20}};
    detail.timeline = {{0, 60, "Editor", "a.txt"}};
    EXPECT_EQ(reply_json(detail),
              R"({"programs":[["Editor",60]],"windows":[{"program":"Editor","title":"a.txt",)"
              R"("secs":60}],"places":[{"place":"example.com","secs":20}],)"
              R"("timeline":[{"start":0,"end":60,"program":"Editor","title":"a.txt"}]})");
    EXPECT_EQ(reply_json(BlockDetail{}),
              R"({"programs":[],"windows":[],"places":[],"timeline":[]})");

    std::vector<RecycledBlock> bin = {{10, 20, 10, {"Editor"}, {}, 99}};
    EXPECT_EQ(reply_json(bin), R"([{"start":10,"end":20,"notedSecs":10,"programs":["Editor"],)"
                               R"("titles":[],"deletedAt":99}])");
    EXPECT_EQ(reply_json(std::vector<RecycledBlock>{}), "[]");

    EXPECT_EQ(reply_json(std::optional<PendingReturn>()), "null");
    EXPECT_EQ(reply_json(std::optional<PendingReturn>(PendingReturn{5, 9, std::nullopt})),
              R"({"from":5,"to":9,"beforeClientId":null})");
    EXPECT_EQ(reply_json(DayStatus{true, 50, false, 7, false, {}}),
              R"({"consented":true,"pausedUntil":50,"running":false,"notedSecsToday":7,)"
              R"("needsSignIn":false})");
}
