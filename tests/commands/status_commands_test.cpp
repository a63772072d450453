#include <gtest/gtest.h>

#include <filesystem>

#include "harness.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

namespace {

// 2023-11-14 22:13:20 UTC, 23:13:20 at UTC+1: local midnight is 1700002800.
constexpr const char* kClock = "@now 1700000000\n@offset 3600\n";

std::string status(bool consented, const char* paused_until, bool running) {
    return std::string("ok\t{\"consented\":") + (consented ? "true" : "false") +
           ",\"pausedUntil\":" + paused_until + ",\"running\":" + (running ? "true" : "false") +
           ",\"notedSecsToday\":0,\"needsSignIn\":false}";
}

}  // namespace

TEST(StatusCommands, ReminderAndItsArguments) {
    test::Harness h;
    EXPECT_EQ(
        h.run("get_reminder\t{}\n"
              "set_reminder\t{\"secs\":86400}\n"
              "set_reminder\t{\"secs\":-1}\n"
              "set_reminder\t{}\n"
              "set_reminder\t{\"secs\":3600.0}\n"
              "set_reminder\t{\"secs\":\"3600\"}\n"
              "get_reminder\t{}\n"
              "set_reminder\t{\"secs\":0}\n"
              "set_reminder\t{\"secs\":86399,\"extra\":1}\n"
              "get_reminder\t{}\n"),
        (Lines{
            "ok\t61200",
            "refused\tPick a time of day",
            "refused\tPick a time of day",
            "refused\tinvalid args `secs` for command `set_reminder`: command set_reminder "
            "missing required key secs",
            "refused\tinvalid args `secs` for command `set_reminder`: found the number 3600.0 "
            "where a whole number in the signed 64-bit range was expected",
            "refused\tinvalid args `secs` for command `set_reminder`: found a string where a "
            "whole number in the signed 64-bit range was expected",
            "ok\t61200",
            "ok\t0",
            "ok\t86399",
            "ok\t86399",
        }));
}

TEST(StatusCommands, ConsentPauseAndResume) {
    test::Harness h;
    EXPECT_EQ(h.run(std::string(kClock) + "get_status\t{}\n"
                                          "accept_consent\t{}\n"
                                          "pause\t{\"choice\":\"10Min\"}\n"
                                          "pause\t{\"choice\":\" 10min\"}\n"
                                          "pause\t{\"choice\":\"\"}\n"
                                          "pause\t{\"choice\":10}\n"
                                          "get_status\t{}\n"
                                          "pause\t{\"choice\":\"10min\"}\n"
                                          "pause\t{\"choice\":\"1hour\"}\n"
                                          "resume\t{}\n"
                                          "@now 1700002799\n"
                                          "pause\t{\"choice\":\"tomorrow\"}\n"),
              (Lines{
                  "ok",
                  "ok",
                  status(false, "null", false),
                  status(true, "null", true),
                  "refused\tUnknown pause length",
                  "refused\tUnknown pause length",
                  "refused\tUnknown pause length",
                  "refused\tinvalid args `choice` for command `pause`: found the integer 10 where "
                  "a string was expected",
                  status(true, "null", true),
                  status(true, "1700000600", false),
                  status(true, "1700003600", false),
                  status(true, "null", true),
                  "ok",
                  status(true, "1700002800", false),
              }));
    // The harness is not the program: consent through it registers nothing
    // to start at login.
    EXPECT_FALSE(std::filesystem::exists(h.dir() / "config/autostart"));
}

TEST(StatusCommands, WelcomeBack) {
    test::Harness h;
    EXPECT_EQ(h.run(std::string(kClock) + "get_welcome_back\t{}\n"
                                          "set_welcome_back\t{\"on\":1}\n"
                                          "set_welcome_back\t{\"on\":false}\n"
                                          "get_welcome_back\t{}\n"
                                          "pending_return\t{}\n"
                                          "dismiss_return\t{}\n"),
              (Lines{
                  "ok",
                  "ok",
                  "ok\ttrue",
                  "refused\tinvalid args `on` for command `set_welcome_back`: found the integer 1 "
                  "where a switch (true or false) was expected",
                  "ok\tfalse",
                  "ok\tfalse",
                  "ok\tnull",
                  "ok\tnull",
              }));
}
