#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "base/time.hpp"
#include "commands/clock.hpp"
#include "commands/dispatch.hpp"
#include "commands/task_runner.hpp"

using namespace tidemark;

TEST(CommandClock, TodayReadsAfreshAndStoresTheOffset) {
    int64_t t = -5;
    CommandClock clock{[&] { return t; }, [](int64_t) { return -3600; }};
    Today today = take_today(clock);
    EXPECT_EQ(today.now, 0);  // before 1970 reads as 0
    EXPECT_EQ(today.offset, -3600);
    EXPECT_EQ(today.day_start, -82800);
    EXPECT_EQ(local_offset.load(), -3600);

    t = 1700000000;
    clock.utc_offset = [](int64_t at) { return at >= 1700000000 ? 7200 : 0; };
    EXPECT_EQ(take_today(clock).day_start, local_day_start(1700000000, 7200));
    EXPECT_EQ(local_offset.load(), 7200);
}

TEST(CommandDispatch, UnknownNamesAnswerOnce) {
    CommandState state;
    for (const std::string& name :
         std::vector<std::string>{"", "pause_", "Pause", "get_statu", std::string(27, 'a')}) {
        int answers = 0;
        CommandAnswer got;
        EXPECT_FALSE(dispatch_command(state, name, CommandArgs(nlohmann::json::object()),
                                      [&](CommandAnswer a) {
                                          ++answers;
                                          got = a;
                                      }));
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(got, (CommandAnswer{false, "Command " + name + " not found"}));
        EXPECT_EQ(dispatch_command(std::as_const(state), name, CommandArgs(nullptr)), got);
        EXPECT_EQ(command_mode(name), std::nullopt);
    }
}

TEST(TaskRunner, RunsOffTheCallerAndWaitsAtTheEnd) {
    std::atomic<int> done{0};
    std::atomic<bool> other_thread{true};
    {
        TaskRunner runner;
        auto caller = std::this_thread::get_id();
        for (int i = 0; i < 20; ++i) {
            runner.run([&] {
                if (std::this_thread::get_id() == caller) other_thread = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 20);
    EXPECT_TRUE(other_thread.load());
}
