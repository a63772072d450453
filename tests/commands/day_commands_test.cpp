#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

namespace {

// 2023-11-14 at UTC+1: the local day starts at 1699916400.
constexpr const char* kDayStart = "1699916400";

std::string empty_day(const std::string& day_start) {
    return "ok\t{\"dayStart\":" + day_start +
           ",\"notedSecs\":0,\"assignedSecs\":0,\"unassignedSecs\":0,\"confirmedSecs\":0,"
           "\"blocks\":[],\"totals\":[],\"away\":[]}";
}

// A title with every character the reply escapes, and some it must not.
constexpr const char* kOddTitle = R"(a \"q\" \\ b\tc\nd\u0001 / é)";

std::string observe(const std::string& program, const std::string& title) {
    return "@observe {\"program\":\"" + program + "\",\"title\":\"" + title +
           "\",\"location\":null,\"idle\":0}\n";
}

}  // namespace

TEST(DayCommands, EmptyDayAndArgumentRefusals) {
    test::Harness h;
    EXPECT_EQ(h.run(std::string("day_view\t{\"dayStart\":") + kDayStart +
                    "}\n"
                    "day_view\t{\"dayStart\":-86400}\n"
                    "day_view\t{}\n"
                    "block_detail\t{\"to\":1}\n"
                    "search_days\t{\"query\":\" x \"}\n"
                    "recycle_bin\t{}\n"),
              (Lines{
                  empty_day(kDayStart),
                  empty_day("-86400"),
                  "refused\tinvalid args `dayStart` for command `day_view`: command day_view "
                  "missing required key dayStart",
                  "refused\tinvalid args `from` for command `block_detail`: command block_detail "
                  "missing required key from",
                  "ok\t[]",
                  "ok\t[]",
              }));
}

TEST(DayCommands, ScriptedDayShowsWhatWasObserved) {
    test::Harness h;
    auto lines =
        h.run(std::string("@now 1700000000\n@offset 3600\naccept_consent\t{}\n") +
              observe("Editor", kOddTitle) + "@now 1700000005\n" + observe("Editor", kOddTitle) +
              "@now 1700000010\n" + observe("Browser", "News") + "@now 1700000030\n" +
              observe("Browser", "News") + "now_on\t{}\n" + "day_view\t{\"dayStart\":" + kDayStart +
              "}\n" + "search_days\t{\"query\":\"news\"}\n");
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[10], "ok\t{\"state\":\"away\",\"clientName\":null}");
    // The view writes out the stretch still open, up to now.
    EXPECT_EQ(lines[11],
              std::string("ok\t{\"dayStart\":") + kDayStart +
                  ",\"notedSecs\":30,\"assignedSecs\":0,\"unassignedSecs\":30,"
                  "\"confirmedSecs\":0,\"blocks\":[{\"start\":1700000000,\"end\":1700000030,"
                  "\"notedSecs\":30,\"clientId\":null,\"projectId\":null,"
                  "\"suggestedClientId\":null,\"suggestedRuleId\":null,\"suggestedBecause\":null,"
                  "\"confirmed\":false,\"programs\":[\"Browser\",\"Editor\"],"
                  "\"titles\":[\"News\",\"" +
                  kOddTitle +
                  "\"],\"privateSecs\":0,\"note\":null,"
                  "\"activityType\":null}],\"totals\":[],\"away\":[]}");
    EXPECT_EQ(lines[12],
              "ok\t[{\"start\":1700000010,\"end\":1700000030,\"program\":\"Browser\","
              "\"title\":\"News\",\"place\":null,\"clientId\":null,\"note\":null}]");
}

TEST(DayCommands, ObservedSamplesGoThroughTheClientHints) {
    test::Harness h;
    std::filesystem::create_directories(h.dir() / "hints");
    std::ofstream(h.dir() / "hints/editor.json")
        << R"({"version":1,"app":"Editor","program":"Editor","client":"Admin"})";
    auto lines = h.run("@now 1700000000\n@offset 0\naccept_consent\t{}\n" + observe("Editor", "x") +
                           "@now 1700000010\n" + observe("Editor", "x") + "now_on\t{}\n" +
                           "day_view\t{\"dayStart\":1699920000}\n",
                       "TIDEMARK_HINTS_DIR='" + (h.dir() / "hints").string() + "'");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "ok\t{\"state\":\"client\",\"clientName\":\"Admin\"}");
    EXPECT_NE(
        lines[7].find("\"suggestedClientId\":1,\"suggestedRuleId\":null,"
                      "\"suggestedBecause\":\"the program told Tidemark which client it was\""),
        std::string::npos)
        << lines[7];
}

// The day's rules are read at the offset of the command clock: a rule for
// 23:00 to midnight catches 22:13 UTC only where that is 23:13 local time.
TEST(DayCommands, RulesReadTheDayAtTheClocksOffset) {
    for (const auto& [offset, day_start, caught] :
         {std::tuple{"3600", "1699916400", true}, std::tuple{"0", "1699920000", false}}) {
        test::Harness h;
        auto lines =
            h.run(std::string("@now 1700000000\n@offset ") + offset +
                  "\naccept_consent\t{}\n"
                  "save_rule\t{\"rule\":{\"kind\":\"program\",\"pattern\":\"Editor\","
                  "\"clientId\":1,\"fromMin\":1380,\"toMin\":1440}}\n" +
                  observe("Editor", "Plan") + "@now 1700000005\n" + observe("Editor", "Plan") +
                  "now_on\t{}\nday_view\t{\"dayStart\":" + day_start + "}\n");
        ASSERT_EQ(lines.size(), 9u) << offset;
        EXPECT_EQ(lines[7].find("\"state\":\"away\"") == std::string::npos, caught) << lines[7];
        EXPECT_EQ(lines[8].find("\"suggestedClientId\":1,") != std::string::npos, caught)
            << lines[8];
    }
}
