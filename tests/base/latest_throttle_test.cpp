// The throttle that absorbs storms of outside changes, stepped by hand.
#include "base/latest_throttle.hpp"

#include <gtest/gtest.h>

using namespace tidemark;
using namespace std::chrono_literals;

namespace {
using Throttle = LatestThrottle<int>;
const Throttle::Clock::time_point t0{1000s};
}  // namespace

// 10,000 flips offered 1 ms apart: about one let through per gap, never two
// within a gap, and the last one offered is the one that holds at the end.
TEST(LatestThrottle, AStormGoesThroughAtMostOncePerGapAndTheLastWins) {
    Throttle throttle(150ms, 0);
    std::vector<std::pair<Throttle::Clock::time_point, int>> out;
    auto now = t0;
    for (int i = 1; i <= 10000; ++i, now += 1ms) {
        throttle.offer(i % 2);
        if (auto v = throttle.take(now)) out.emplace_back(now, *v);
    }
    const auto quiet = throttle.due();
    ASSERT_TRUE(quiet) << "the last flip is still to come";
    if (auto v = throttle.take(*quiet)) out.emplace_back(*quiet, *v);

    EXPECT_LE(out.size(), 10000u / 150 + 2);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i].first - out[i - 1].first, 150ms);
    EXPECT_EQ(out.front(), std::pair(t0, 1)) << "the first change goes at once";
    EXPECT_EQ(out.back().second, 10000 % 2);
    EXPECT_EQ(throttle.applied(), 10000 % 2);
    EXPECT_FALSE(throttle.due());
}

TEST(LatestThrottle, OnlyAChangeFromWhatIsAppliedGoesThrough) {
    Throttle throttle(150ms, 5);
    throttle.offer(5);
    EXPECT_FALSE(throttle.due()) << "the value already applied";
    EXPECT_FALSE(throttle.take(t0));

    throttle.offer(6);
    EXPECT_EQ(throttle.take(t0), 6);
    // Back and forth within the gap ends where it started: nothing to do.
    throttle.offer(5);
    throttle.offer(6);
    EXPECT_FALSE(throttle.due());
    EXPECT_FALSE(throttle.take(t0 + 1s));

    throttle.offer(7);
    EXPECT_EQ(throttle.due(), t0 + 150ms);
    EXPECT_FALSE(throttle.take(t0 + 149ms));
    EXPECT_EQ(throttle.take(t0 + 150ms), 7);
}
