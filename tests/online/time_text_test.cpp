#include "online/time_text.hpp"

#include <gtest/gtest.h>

#include "base/encoding.hpp"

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

TEST(TimeText, MinutesOfTheDayAndFnvVectors) {
    EXPECT_EQ(minute_text(0), "00:00");
    EXPECT_EQ(minute_text(601), "10:01");
    EXPECT_EQ(minute_text(1439), "23:59");
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325u);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cu);
}
