#include <gtest/gtest.h>

#include "engine/state.hpp"
#include "engine/tray_picture.hpp"
#include "engine_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

TEST_F(EngineTest, StatusFollowsConsentSignInAndPause) {
    auto status = [&] { return engine().status(kT0, kDay0).value(); };
    consent(3);
    EXPECT_EQ(status(), (DayStatus{false, std::nullopt, false, 0, false, {}}));

    engine().set_sign_in_required(true);
    EXPECT_EQ(status(), (DayStatus{false, std::nullopt, false, 0, true, {}}))
        << "sign-in is worked out without consent too";
    consent(4);
    EXPECT_EQ(status(), (DayStatus{true, std::nullopt, false, 0, true, {}}));
    set("session_token", "not-a-token");
    EXPECT_TRUE(status().needs_sign_in);
    sign_in();
    EXPECT_EQ(status(), (DayStatus{true, std::nullopt, true, 0, false, {}}));

    set("paused_until", std::to_string(kT0 + 600));
    EXPECT_EQ(status(), (DayStatus{true, kT0 + 600, false, 0, false, {}}));
    for (std::string until : {std::to_string(kT0), std::string("soon"), std::string(""),
                              std::string("+"), " " + std::to_string(kT0 + 600)}) {
        set("paused_until", until);
        EXPECT_EQ(status(), (DayStatus{true, std::nullopt, true, 0, false, {}})) << until;
    }
}

TEST_F(EngineTest, NotedSecondsCountLiveStretchesStartingInTheDay) {
    consent();
    auto add = [&](int64_t start, int64_t end) {
        ok(side().insert_sample({"Word", "t", std::nullopt, start, end, false}));
    };
    add(kDay0 - 100, kDay0 + 100);      // starts the day before
    add(kDay0, kDay0 + 60);             // first second of the day
    add(kDay0 + 86399, kDay0 + 86500);  // last second, counted whole
    add(kDay0 + 86400, kDay0 + 86460);  // the next day
    add(kT0, kT0 + 1000);
    ok(side().soft_delete_range(kT0, kT0 + 1000, kT0 + 5000));
    EXPECT_EQ(engine().status(kT0, kDay0).value().noted_secs_today, 60 + 101);

    // The open stretch counts only as far as it has been written.
    ASSERT_TRUE(engine().observe({"Word", "t", std::nullopt, kT0 + 2000, 0}, {}));
    ASSERT_TRUE(engine().observe({"Word", "t", std::nullopt, kT0 + 2005, 0}, {}));
    EXPECT_EQ(engine().status(kT0, kDay0).value().noted_secs_today, 60 + 101);
    ASSERT_TRUE(engine().flush_open_session(kT0 + 2010));
    EXPECT_EQ(engine().status(kT0, kDay0).value().noted_secs_today, 60 + 101 + 10);
}

TEST_F(EngineTest, ListSettingsReadAsTextsOrEmpty) {
    for (const char* text : {R"({"a":1})", "[1,2]", "[\"a\",2]", "not json", ""}) {
        set("ignored_programs", text);
        EXPECT_TRUE(read_ignored_programs(side()).value().empty()) << text;
    }
    set("excluded_programs", R"(["KeePass","1Password"])");
    EXPECT_EQ(read_excluded_programs(side()).value(),
              (std::vector<std::string>{"KeePass", "1Password"}));
    EXPECT_TRUE(read_ignored_programs(side()).value().empty());
}

}  // namespace

TEST_F(EngineTest, ADamagedFileIsSaidInTheStatusAndTheTray) {
    consent();
    ok(side().insert_sample(FinishedSession{"Word", "Report", std::nullopt, kT0, kT0 + 60}));
    const DayStatus healthy = ok(engine().status(kT0 + 100, kDay0));
    EXPECT_EQ(healthy.problem, std::nullopt);

    damage_table("activity_sample");
    for (int i = 0; i < 2; ++i) {
        (void)engine().observe({"Word", "Report", std::nullopt, kT0 + 200 + i * 5, 0}, {});
    }
    (void)engine().close_open_session(kT0 + 300);
    const DayStatus status = ok(engine().status(kT0 + 300, kDay0));
    EXPECT_EQ(status.problem, std::string(kDamagedDatabase));
    EXPECT_TRUE(status.consented);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(tray_status_text(status), "Data file damaged: open Tidemark");
    EXPECT_EQ(tray_icon_state(status), TrayIconState::Off);
}
