#include "store/orders.hpp"

#include "base/text.hpp"

namespace tidemark {

void sort_named_seconds(std::vector<NamedSeconds>& list) {
    sort_records(list, [](const NamedSeconds& a, const NamedSeconds& b) {
        if (a.secs != b.secs) return a.secs > b.secs;
        return byte_less(a.name, b.name);
    });
}

void sort_spans(std::vector<std::pair<int64_t, int64_t>>& spans) {
    sort_records(spans, [](const auto& a, const auto& b) { return a < b; });
}

void sort_by_lower_case(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(to_lower_full(name), std::move(name));
    sort_records(keyed, [](const auto& a, const auto& b) { return byte_less(a.first, b.first); });
    names.clear();
    for (auto& [lower, name] : keyed) names.push_back(std::move(name));
}

void sort_unique(std::vector<std::string>& words) {
    sort_records(words, [](const std::string& a, const std::string& b) { return byte_less(a, b); });
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

void sort_unique(std::vector<int>& numbers) {
    sort_records(numbers, std::less<int>{});
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace tidemark
