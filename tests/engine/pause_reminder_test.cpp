#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

constexpr int64_t kHour = 3600;

TEST_F(EngineTest, PauseEndsAfterItsLengthOrAtTheNextLocalMidnight) {
    struct Case {
        PauseLength length;
        int64_t now, offset, want;
    };
    const int64_t berlin = kHour;  // local midnight is 23:00 UTC
    const int64_t local_midnight = kDay0 + 86400 - berlin;
    for (auto c : {Case{PauseLength::TenMinutes, kT0, 0, kT0 + 600},
                   Case{PauseLength::OneHour, kT0, 0, kT0 + 3600},
                   Case{PauseLength::UntilTomorrow, local_midnight - 1, berlin, local_midnight},
                   Case{PauseLength::UntilTomorrow, local_midnight, berlin, local_midnight + 86400},
                   Case{PauseLength::UntilTomorrow, kDay0 + 10, -5 * kHour, kDay0 + 5 * kHour}}) {
        EXPECT_EQ(engine().pause(c.length, c.now, c.offset).value(), c.want) << c.now;
        EXPECT_EQ(side().get_setting("paused_until").value(), std::to_string(c.want));
    }
}

TEST_F(EngineTest, PauseWritesTheOpenStretchAndHoldsTrackingUntilResume) {
    consent();
    auto sample = [&](int64_t t) {
        ASSERT_TRUE(engine().observe({"Word", "t", std::nullopt, t, 0}, {}));
    };
    sample(kT0);
    sample(kT0 + 5);
    ASSERT_EQ(engine().pause(PauseLength::UntilTomorrow, kT0 + 30, 0).value(), kDay0 + 86400);
    // A shorter pause replaces the one in force.
    ASSERT_EQ(engine().pause(PauseLength::TenMinutes, kT0 + 40, 0).value(), kT0 + 640);
    sample(kT0 + 45);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].end, kT0 + 10);
    EXPECT_EQ(engine().status(kT0 + 45, kDay0).value().paused_until, kT0 + 640);

    ASSERT_TRUE(engine().resume());
    EXPECT_EQ(side().get_setting("paused_until").value(), std::nullopt);
    sample(kT0 + 50);
    ASSERT_TRUE(engine().close_open_session(kT0 + 55));
    EXPECT_EQ(rows().size(), 2u);
}

class Reminder : public EngineTest {
  protected:
    void SetUp() override { consent(); }
    void noted(int64_t start, int64_t end, bool confirmed = false) {
        ok(side().insert_sample({"Word", "t", std::nullopt, start, end, false}));
        if (confirmed) {
            ok(side().assign_range(start, end, 1, std::nullopt));
            ok(side().confirm_range(start, end));
        }
    }
    bool due(int64_t now, int64_t offset = 0) { return engine().reminder_due(now, offset).value(); }
};

TEST_F(Reminder, ComesOncePerDayAtTheReminderTimeWhenTimeIsUnconfirmed) {
    const int64_t five_pm = kDay0 + 17 * kHour;
    EXPECT_FALSE(due(five_pm)) << "nothing noted today";
    noted(kT0, kT0 + 600);
    EXPECT_FALSE(due(five_pm - 1));
    EXPECT_TRUE(due(five_pm));
    EXPECT_EQ(side().get_setting("last_reminded_day").value(), std::to_string(kDay0 / 86400));
    noted(kT0 + 1000, kT0 + 1600);
    EXPECT_FALSE(due(five_pm + 5)) << "once a day";
    noted(kDay0 + 86400 + 9 * kHour, kDay0 + 86400 + 10 * kHour);
    EXPECT_TRUE(due(five_pm + 86400)) << "the next day";

    // Local time decides: 17:00 at UTC+2 is 15:00 UTC, two days on.
    const int64_t day2 = kDay0 + 2 * 86400;
    noted(day2 + 8 * kHour, day2 + 9 * kHour);
    EXPECT_FALSE(due(day2 + 15 * kHour - 1, 2 * kHour));
    EXPECT_TRUE(due(day2 + 15 * kHour, 2 * kHour));
}

TEST_F(Reminder, WaitsForUnconfirmedTimeAndIgnoresThePause) {
    noted(kT0, kT0 + 600, /*confirmed=*/true);
    EXPECT_FALSE(due(kDay0 + 17 * kHour)) << "all of today is confirmed";
    set("paused_until", std::to_string(kDay0 + 86400));
    noted(kDay0 + 18 * kHour, kDay0 + 18 * kHour + 60);
    EXPECT_TRUE(due(kDay0 + 18 * kHour + 65)) << "the first tick after new time, paused or not";
}

TEST_F(Reminder, TimeMustBeATimeOfDay) {
    for (int64_t bad : {int64_t{86400}, int64_t{-1}}) {
        auto r = engine().set_reminder_secs(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Pick a time of day");
    }
    EXPECT_EQ(engine().reminder_secs().value(), 61200);
    set("remind_secs", "soon");
    EXPECT_EQ(engine().reminder_secs().value(), 61200);
    ASSERT_TRUE(engine().set_reminder_secs(0));
    EXPECT_EQ(engine().reminder_secs().value(), 0);
    noted(kDay0 + 5, kDay0 + 65);
    EXPECT_TRUE(due(kDay0 + 70));
}

TEST_F(EngineTest, NoReminderWithoutConsentOrSignIn) {
    consent(3);
    ok(side().insert_sample({"Word", "t", std::nullopt, kT0, kT0 + 60, false}));
    EXPECT_FALSE(engine().reminder_due(kDay0 + 18 * kHour, 0).value());
    consent(4);
    engine().set_sign_in_required(true);
    EXPECT_FALSE(engine().reminder_due(kDay0 + 18 * kHour, 0).value());
    sign_in();
    EXPECT_TRUE(engine().reminder_due(kDay0 + 18 * kHour, 0).value());
}

TEST_F(EngineTest, WelcomeBackIsOffOnlyForExactly0) {
    EXPECT_TRUE(engine().welcome_back_on().value());
    for (const char* on : {"1", "false", "0 ", ""}) {
        set("welcome_back", on);
        EXPECT_TRUE(engine().welcome_back_on().value()) << on;
    }
    set("welcome_back_pending", "100,200");
    EXPECT_FALSE(engine().set_welcome_back(false).value());
    EXPECT_FALSE(engine().welcome_back_on().value());
    EXPECT_EQ(side().get_setting("welcome_back_pending").value(), std::nullopt);
    EXPECT_TRUE(engine().set_welcome_back(true).value());
    EXPECT_EQ(side().get_setting("welcome_back").value(), "1");

    set("welcome_back_pending", "100,200");
    ASSERT_TRUE(engine().dismiss_return());
    EXPECT_EQ(side().get_setting("welcome_back_pending").value(), std::nullopt);
}

}  // namespace
