#include "store/orders.hpp"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

TEST(Orders, NamedSecondsBySecondsThenBytes) {
    std::vector<NamedSeconds> list{{"excel", 120},
                                   {"zoom", 300},
                                   {"Word", 120},
                                   {"\xC3\xA9"
                                    "diteur",
                                    120}};
    sort_named_seconds(list);
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zoom", "Word", "excel",
                                               "\xC3\xA9"
                                               "diteur"}));
}

TEST(Orders, LowerCaseOrderKeepsInputOrderForEqualNames) {
    std::vector<std::string> names{"Zoom", "slack", "Chrome", "SLACK"};
    sort_by_lower_case(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Chrome", "slack", "SLACK", "Zoom"}));
}

TEST(Orders, SpansAndUniqueLists) {
    std::vector<std::pair<int64_t, int64_t>> spans{{100, 200}, {100, 150}, {-5, 0}};
    sort_spans(spans);
    EXPECT_EQ(spans, (std::vector<std::pair<int64_t, int64_t>>{{-5, 0}, {100, 150}, {100, 200}}));
    std::vector<int> days{6, 0, 3, 0, 6};
    sort_unique(days);
    EXPECT_EQ(days, (std::vector<int>{0, 3, 6}));
    std::vector<std::string> words{"b", "B", "a", "b"};
    sort_unique(words);
    EXPECT_EQ(words, (std::vector<std::string>{"B", "a", "b"}));
}

// Long lists sort exactly as short ones do: equal keys keep their input order.
TEST(Orders, LongListsStayStable) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < 41; ++i) list.emplace_back(i % 3, i);
    sort_records(list, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i - 1].first == list[i].first) {
            EXPECT_LT(list[i - 1].second, list[i].second);
        }
    }
}

}  // namespace
}  // namespace tidemark
