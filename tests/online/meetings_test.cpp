#include "online/meetings.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

namespace {

Meeting m(std::string id, std::string title, int64_t start, int64_t end) {
    return {std::move(id), std::move(title), start, end, false, std::nullopt};
}

std::vector<std::string> ids(const MeetingsResult& r) {
    std::vector<std::string> out;
    for (const Meeting& x : *r) out.push_back(x.id);
    return out;
}

}  // namespace

TEST(Meetings, SameEventIgnoresOnlyAsciiCase) {
    EXPECT_TRUE(same_calendar_event(m("a", "Design Sync", 1, 2), m("g:b", "design sync", 1, 2)));
    EXPECT_FALSE(same_calendar_event(m("a", "Design", 1, 2), m("b", "Design", 1, 3)));
    EXPECT_FALSE(same_calendar_event(m("a", "Design", 1, 2), m("b", "Design ", 1, 2)));
    EXPECT_FALSE(same_calendar_event(m("a", "Été", 1, 2), m("b", "éTÉ", 1, 2)));
}

TEST(Meetings, MergedByStartThenTitleWithoutNeighbourDuplicates) {
    using R = MeetingsResult;
    const R ms_fail = std::unexpected(std::string("Microsoft down"));
    const R g_fail = std::unexpected(std::string("Google down"));
    const R empty = std::vector<Meeting>{};
    struct Case {
        const char* name;
        std::vector<R> results;
        std::vector<std::string> ids;  // when a list comes back
        std::string error;             // else
    };
    const std::vector<Case> cases = {
        {"no calendar connected", {}, {}, "Your calendar is not connected."},
        {"only google, failing", {g_fail}, {}, "Google down"},
        {"both failing", {ms_fail, g_fail}, {}, "Microsoft down"},
        {"one fails, the other is empty", {ms_fail, empty}, {}, ""},
        {"same meeting in both: the first calendar's stays",
         {std::vector{m("ms", "Sync", 10, 20)}, std::vector{m("g:1", "Sync", 10, 20)}},
         {"ms"},
         ""},
        {"letter case: the smaller title stays, whichever calendar",
         {std::vector{m("ms", "sync", 10, 20)}, std::vector{m("g:1", "Sync", 10, 20)}},
         {"g:1"},
         ""},
        {"same start, other end: both stay",
         {std::vector{m("ms", "Sync", 10, 20)}, std::vector{m("g:1", "Sync", 10, 30)}},
         {"ms", "g:1"},
         ""},
        {"ordered by start, then title bytes",
         {std::vector{m("b", "beta", 30, 40), m("a2", "alpha", 10, 20)},
          std::vector{m("g:A", "Zed", 10, 20), m("g:c", "gamma", 5, 8)}},
         {"g:c", "g:A", "a2", "b"},
         ""},
        {"only neighbours are compared",
         {std::vector{m("x", "Sync", 10, 20), m("y", "Syz", 10, 20)},
          std::vector{m("g:z", "sync", 10, 20)}},
         {"x", "y", "g:z"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = merge_meetings(c.results);
        if (!c.error.empty()) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(ids(got), c.ids);
        }
    }
}
