#include "platform/fake/time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tidemark;

namespace {

constexpr int64_t kJan15 = 1768435200;  // 2026-01-15 00:00 UTC
constexpr int64_t kJul15 = 1784073600;  // 2026-07-15 00:00 UTC

TEST(TimeZone, SystemOffsetIncludesDaylightTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    EXPECT_EQ(system_time_zone().utc_offset(kJan15), 3600);
    EXPECT_EQ(system_time_zone().utc_offset(kJul15), 7200);
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    EXPECT_EQ(system_time_zone().utc_offset(kJul15), -18000);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(TimeZone, FakeFollowsItsScript) {
    FakeTimeZone zone(3600, {{kJul15, 7200}});
    EXPECT_EQ(zone.utc_offset(kJul15 - 1), 3600);
    EXPECT_EQ(zone.utc_offset(kJul15), 7200);
}

}  // namespace
