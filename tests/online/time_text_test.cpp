#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "online/time_text.hpp"

using namespace tidemark;

TEST(TimeText, UtcInstantsUseFloorDivision) {
    struct Case {
        int64_t secs;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {0, "1970-01-01T00:00:00Z"},
             {1700000000, "2023-11-14T22:13:20Z"},
             {-1, "1969-12-31T23:59:59Z"},
             {951782400, "2000-02-29T00:00:00Z"},
             {951868800, "2000-03-01T00:00:00Z"},
             {-62135596800, "0001-01-01T00:00:00Z"},
         }) {
        EXPECT_EQ(format_utc_iso(c.secs), c.want) << c.secs;
    }
}

TEST(TimeText, DayDateIsTheLocalDateWhicheverOffsetIsInForceWhenSending) {
    struct Case {
        int64_t day_start;
        int64_t offset;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {1709510400, 0, "2024-03-04"},
             {1709510400 - 9 * 3600, 9 * 3600, "2024-03-04"},    // east: the previous day in UTC
             {1709510400 + 5 * 3600, -5 * 3600, "2024-03-04"},   // west
             {-3600, 3600, "1970-01-01"},
             // A day that began under summer time (+2), sent after the clocks went back (+1).
             {1729900800 - 7200, 3600, "2024-10-26"},
             // The same for a zone west of UTC (-4 in summer, -5 after).
             {1730505600 + 4 * 3600, -5 * 3600, "2024-11-02"},
             // And a day that began under winter time, sent under summer time.
             {1709510400 - 3600, 7200, "2024-03-04"},
         }) {
        EXPECT_EQ(day_date_text(c.day_start, c.offset), c.want) << c.day_start << " " << c.offset;
    }
}

TEST(TimeText, MinutesOfTheDayAndFnvVectors) {
    EXPECT_EQ(minute_text(0), "00:00");
    EXPECT_EQ(minute_text(601), "10:01");
    EXPECT_EQ(minute_text(1439), "23:59");
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325u);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cu);
}
