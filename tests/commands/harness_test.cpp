#include <gtest/gtest.h>

#include "harness.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

TEST(CommandHarness, UnknownNamesAndDirectives) {
    test::Harness h;
    EXPECT_EQ(h.run("# a comment\n"
                    "\n"
                    "Get_Status\t{}\n"
                    "\t{}\n"
                    "get_\t{}\n"
                    "suggest_rules_from_historyx\t{}\n"
                    "@now 1700000000\n"
                    "@offset -3600\n"
                    "@now soon\n"),
              (Lines{
                  "refused\tCommand Get_Status not found",
                  "refused\tCommand  not found",
                  "refused\tCommand get_ not found",
                  "refused\tCommand suggest_rules_from_historyx not found",
                  "ok",
                  "ok",
                  "refused\t@now needs a whole number of seconds",
              }));
}
