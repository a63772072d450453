#include "base/civil_date.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

TEST(CivilDate, DayDateIsTheLocalDateWhicheverOffsetIsInForceWhenSending) {
    struct Case {
        int64_t day_start;
        int64_t offset;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {1709510400, 0, "2024-03-04"},
             {1709510400 - 9 * 3600, 9 * 3600, "2024-03-04"},   // east: the previous day in UTC
             {1709510400 + 5 * 3600, -5 * 3600, "2024-03-04"},  // west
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
