#include "commands/args.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

namespace {

CommandArgs args(const char* json) { return CommandArgs::from_text(json); }

std::string prefix(const char* key) {
    return std::string("invalid args `") + key + "` for command `cmd`: ";
}

}  // namespace

TEST(ReadArg, IntegersOnlyAsJsonIntegersInRange) {
    struct Case {
        const char* json;
        std::optional<int64_t> want;
    };
    for (auto c : std::vector<Case>{
             {R"({"secs":3600})", 3600},
             {R"({"secs":3600,"extra":1})", 3600},
             {R"({"secs":-9223372036854775808})", INT64_MIN},
             {R"({"secs":9223372036854775807})", INT64_MAX},
             {R"({"secs":9223372036854775808})", std::nullopt},
             {R"({"secs":-9223372036854775809})", std::nullopt},
             {R"({"secs":3600.0})", std::nullopt},
             {R"({"secs":36e2})", std::nullopt},
             {R"({"secs":"3600"})", std::nullopt},
             {R"({"secs":true})", std::nullopt},
             {R"({"secs":null})", std::nullopt},
             {R"({"secs":[1]})", std::nullopt},
         }) {
        auto got = read_integer(args(c.json), "cmd", "secs");
        if (c.want) {
            EXPECT_EQ(got, *c.want) << c.json;
        } else {
            ASSERT_FALSE(got) << c.json;
            EXPECT_TRUE(got.error().starts_with(prefix("secs") + "found ")) << got.error();
        }
    }
    EXPECT_EQ(read_integer(args(R"({"secs":3600.0})"), "cmd", "secs").error(),
              prefix("secs") +
                  "found the number 3600.0 where a whole number in the signed 64-bit range was "
                  "expected");
}

TEST(ReadArg, MissingKeysAndOtherArgumentShapes) {
    const std::string missing = prefix("secs") + "command cmd missing required key secs";
    for (const char* json : {"{}", R"({"Secs":1})", "[]", "5", "null"}) {
        EXPECT_EQ(read_integer(args(json), "cmd", "secs").error(), missing) << json;
        EXPECT_EQ(read_optional_integer(args(json), "cmd", "secs").value(), std::nullopt) << json;
    }
    EXPECT_EQ(
        read_text(CommandArgs::from_text("not json"), "cmd", "query").error(),
        prefix("query") +
            "command cmd expected a value for key query but the IPC call used a bytes payload");
}

TEST(ReadArg, TextsSwitchesAndOptionals) {
    EXPECT_EQ(read_text(args(R"({"q":""})"), "cmd", "q"), "");
    EXPECT_EQ(read_text(args(R"({"q":"  é \u0001"})"), "cmd", "q"), "  é \x01");
    EXPECT_FALSE(read_text(args(R"({"q":null})"), "cmd", "q"));
    EXPECT_FALSE(read_text(args(R"({"q":1})"), "cmd", "q"));

    EXPECT_EQ(read_switch(args(R"({"on":false})"), "cmd", "on"), false);
    for (const char* json : {R"({"on":0})", R"({"on":1})", R"({"on":"true"})", R"({"on":null})"}) {
        EXPECT_FALSE(read_switch(args(json), "cmd", "on")) << json;
    }

    EXPECT_EQ(read_optional_integer(args(R"({"c":null})"), "cmd", "c").value(), std::nullopt);
    EXPECT_EQ(read_optional_integer(args(R"({"c":7})"), "cmd", "c").value(), 7);
    EXPECT_FALSE(read_optional_integer(args(R"({"c":"7"})"), "cmd", "c"));
    EXPECT_EQ(read_optional_text(args(R"({"p":null})"), "cmd", "p").value(), std::nullopt);
    EXPECT_EQ(read_optional_text(args(R"({"p":"j1"})"), "cmd", "p").value(), "j1");
    EXPECT_FALSE(read_optional_text(args(R"({"p":5})"), "cmd", "p"));
}

TEST(ReadArg, RangeLists) {
    using Ranges = std::vector<Range>;
    EXPECT_EQ(read_ranges(args(R"({"r":[]})"), "cmd", "r"), Ranges{});
    EXPECT_EQ(read_ranges(args(R"({"r":[[100,200],{"from":300,"to":400,"x":"y"},[500,-1]]})"),
                          "cmd", "r"),
              (Ranges{{100, 200}, {300, 400}, {500, -1}}));

    struct Case {
        const char* json;
        const char* detail;
    };
    for (auto c : std::vector<Case>{
             {R"({"r":[[100]]})",
              "element 0: found an array of 1 values where [from, to] was expected"},
             {R"({"r":[[1,2,3]]})",
              "element 0: found an array of 3 values where [from, to] was expected"},
             {R"({"r":[[]]})",
              "element 0: found an array of 0 values where [from, to] was expected"},
             {R"({"r":[["a"]]})",
              "element 0: value 0: found a string where a whole number in the "
              "signed 64-bit range was expected"},
             {R"({"r":[[1,2],{"from":100}]})", "element 1: the key `to` is missing"},
             {R"({"r":[{"to":100}]})", "element 0: the key `from` is missing"},
             {R"({"r":[{"from":1.5,"to":2}]})",
              "element 0: key `from`: found the number 1.5 where "
              "a whole number in the signed 64-bit range was expected"},
             {R"({"r":[null]})",
              "element 0: found null where a range {\"from\", \"to\"} or "
              "[from, to] was expected"},
             {R"({"r":{"from":1,"to":2}})", "found an object where a list of ranges was expected"},
         }) {
        auto got = read_ranges(args(c.json), "cmd", "r");
        ASSERT_FALSE(got) << c.json;
        EXPECT_EQ(got.error(), prefix("r") + c.detail);
    }
}
