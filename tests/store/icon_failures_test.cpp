// The memory of pictures that failed to draw: a day long, kept in the file
// across starts, forgotten with the rest of the activity.
#include "store/icon_failures.hpp"

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

constexpr int64_t kDay = kIconFailureMemorySecs;

TEST_F(StoreTest, AFailedPictureIsRememberedForADayAcrossStarts) {
    const int64_t t = 1'700'000'000;
    ok(note_icon_failure(store(), "evilapp", t));
    close();  // the next start
    struct Case {
        const char* program;
        int64_t now;
        bool failed;
    };
    for (const Case& c : {
             Case{"evilapp", t, true},
             Case{"evilapp", t + kDay - 1, true},
             Case{"evilapp", t + kDay, false},
             // A clock set back before the failure does not keep it for ever.
             Case{"evilapp", t - 1, false},
             // Names are exact: letter case counts.
             Case{"EvilApp", t, false},
         }) {
        EXPECT_EQ(ok(icon_failed_lately(store(), c.program, c.now)), c.failed)
            << c.program << " at " << c.now - t;
    }
    // A later failure starts the day again, and old rows are cleared out.
    ok(note_icon_failure(store(), "evilapp", t + 10));
    ok(note_icon_failure(store(), "other", t + kDay + 10));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM icon_failure"), 1);
    EXPECT_FALSE(ok(icon_failed_lately(store(), "evilapp", t + kDay + 10)));
    EXPECT_TRUE(ok(icon_failed_lately(store(), "other", t + kDay + 10)));

    ok(store().delete_all_activity());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM icon_failure"), 0);
}

TEST_F(StoreTest, AFileMadeBeforeTheMemoryGetsItsTable) {
    ok(store().db().exec("DROP TABLE icon_failure"));
    close();
    ok(note_icon_failure(store(), "evilapp", 5));
    EXPECT_TRUE(ok(icon_failed_lately(store(), "evilapp", 5)));
}

}  // namespace
}  // namespace tidemark::testing
