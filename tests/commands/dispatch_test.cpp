#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include "base/time.hpp"
#include "commands/clock.hpp"

using namespace tidemark;

TEST(CommandClock, TodayReadsTheTimeAndTheOffsetAfresh) {
    int64_t t = -5;
    CommandClock clock{[&] { return t; }, [](int64_t) { return -3600; }};
    Today today = take_today(clock);
    EXPECT_EQ(today.now, 0);  // before 1970 reads as 0
    EXPECT_EQ(today.offset, -3600);
    EXPECT_EQ(today.day_start, -82800);

    t = 1700000000;
    clock.utc_offset = [](int64_t at) { return at >= 1700000000 ? 7200 : 0; };
    EXPECT_EQ(take_today(clock).day_start, local_day_start(1700000000, 7200));
}

TEST(CommandDispatch, UnknownNames) {
    CommandState state;
    for (const std::string& name :
         std::vector<std::string>{"", "pause_", "Pause", "get_statu", std::string(27, 'a')}) {
        EXPECT_EQ(command_mode(name), std::nullopt);
        EXPECT_EQ(dispatch_command(state, name, CommandArgs(nlohmann::json::object())),
                  (CommandAnswer{false, "Command " + name + " not found"}));
    }
    EXPECT_EQ(command_mode("get_status"), CommandMode::caller);
    EXPECT_EQ(command_mode("send_day"), CommandMode::network);
}

TEST(CommandDispatch, SharedStateIsTakenBeforeArguments) {
    CommandState without_engine;
    EXPECT_EQ(
        dispatch_command(without_engine, "set_reminder", CommandArgs(nlohmann::json::object())),
        (CommandAnswer{false,
                       "command `set_reminder` takes the state `Engine`, which is not managed"}));
}
