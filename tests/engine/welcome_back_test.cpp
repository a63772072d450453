#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

// Worked from 10:00 to 11:00 on client 1, then away until the user's return.
class WelcomeBack : public EngineTest {
  protected:
    static constexpr int64_t kAwayFrom = kT0 + 3600;

    void SetUp() override { worked(); }
    void worked() {
        consent();
        ok(side().insert_sample({"Word", "t", std::nullopt, kT0, kAwayFrom, false}));
        ok(side().assign_range(kT0, kAwayFrom, 1, std::nullopt));
    }
    // Samples every 5 s over [from, to].
    void back(int64_t from, int64_t to) {
        for (int64_t t = from; t <= to; t += 5) {
            ASSERT_TRUE(engine().observe({"Word", "t", std::nullopt, t, 0}, {}));
        }
    }
    std::optional<PendingReturn> check(int64_t now) {
        return engine().check_welcome_back(now, 0).value();
    }
};

TEST_F(WelcomeBack, AnnouncedOnceWithin90SecondsOfComingBack) {
    const int64_t returned = kAwayFrom + 3600;
    struct Case {
        int64_t first_check;
        bool due;
    };
    for (auto c : {Case{returned, true}, Case{returned + 90, true}, Case{returned + 95, false}}) {
        ok(side().delete_range(INT64_MIN, INT64_MAX));
        ok(side().delete_setting("welcome_back_last"));
        worked();
        make_engine();
        back(returned, c.first_check);
        auto r = check(c.first_check);
        ASSERT_EQ(r.has_value(), c.due) << c.first_check - returned;
        if (!c.due) continue;
        EXPECT_EQ(*r, (PendingReturn{kAwayFrom, returned, 1}));
        EXPECT_EQ(side().get_setting("welcome_back_pending").value(),
                  std::to_string(kAwayFrom) + "," + std::to_string(returned));
        back(c.first_check + 5, c.first_check + 5);
        EXPECT_EQ(check(c.first_check + 5), std::nullopt) << "given once";
    }
}

TEST_F(WelcomeBack, NotAnnouncedWhenSeenTooLateSwitchedOffOrPaused) {
    const int64_t returned = kAwayFrom + 3600;
    back(returned, returned + 120);
    EXPECT_EQ(check(returned + 120), std::nullopt) << "the return lies 120 s back";

    make_engine();
    back(returned + 200, returned + 200);  // a fresh return after a gap
    ASSERT_TRUE(engine().set_welcome_back(false));
    EXPECT_EQ(check(returned + 200), std::nullopt);
    ASSERT_TRUE(engine().set_welcome_back(true));
    set("paused_until", std::to_string(returned + 1000));
    EXPECT_EQ(check(returned + 200), std::nullopt);
    ok(side().delete_setting("paused_until"));
    EXPECT_TRUE(check(returned + 200).has_value());
}

TEST_F(WelcomeBack, PendingUntilAnotherAbsenceOrDismissed) {
    const int64_t returned = kAwayFrom + 3600;
    back(returned, returned + 60);
    ASSERT_TRUE(check(returned + 60));
    const PendingReturn want{kAwayFrom, returned, 1};
    EXPECT_EQ(engine().pending_return(returned + 60, 0).value(), want);

    const std::string from = std::to_string(kAwayFrom), to = std::to_string(returned);
    for (const std::string& text : {"x," + from + ",," + to, from + "," + to + ",9"}) {
        set("welcome_back_pending", text);
        EXPECT_EQ(engine().pending_return(returned + 60, 0).value(), want) << text;
    }
    for (const std::string& text : {from, std::string("a,b"), from + " ," + to}) {
        set("welcome_back_pending", text);
        EXPECT_EQ(engine().pending_return(returned + 60, 0).value(), std::nullopt) << text;
    }

    set("welcome_back_pending", from + "," + to);
    back(returned + 2000, returned + 2000);  // away again, back later
    EXPECT_EQ(engine().pending_return(returned + 2000, 0).value(), std::nullopt);
    EXPECT_EQ(side().get_setting("welcome_back_pending").value(), from + "," + to) << "kept";
    ASSERT_TRUE(engine().dismiss_return());
    EXPECT_EQ(side().get_setting("welcome_back_pending").value(), std::nullopt);
}

}  // namespace
