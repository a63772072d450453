// The orders of the program's in-memory lists.
//
// Every list is sorted stably: records whose keys are all equal keep the
// order in which their list was built, which is the last tie-break of several
// orders. Texts compare in byte order (UTF-8 bytes as unsigned values, a
// prefix first: the order of code points, capitals before small letters).
// Descending keys put the larger value first.
//
// Records that belong to other parts of the program are sorted with
// `sort_records` and a comparison of their own keys; the orders on the plain
// shapes used in several places are here. Pure functions; safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidemark {

// Sorts `list` stably by `less`.
template <typename T, typename Less>
void sort_records(std::vector<T>& list, Less less) {
    std::stable_sort(list.begin(), list.end(), less);
}

// Byte order of two UTF-8 texts.
inline bool byte_less(std::string_view a, std::string_view b) {
    // std::char_traits<char> compares as unsigned char, so this is byte order.
    return a < b;
}

// A name with its seconds: a program, title, place or example label.
struct NamedSeconds {
    std::string name;
    int64_t secs = 0;
};

// Seconds descending, then name ascending in byte order.
void sort_named_seconds(std::vector<NamedSeconds>& list);

// Spans (start, end): start ascending, then end ascending.
void sort_spans(std::vector<std::pair<int64_t, int64_t>>& spans);

// Names by their Unicode lower-case form in byte order; names that differ
// only in case keep their order.
void sort_by_lower_case(std::vector<std::string>& names);

// Ascending, with repeated values reduced to one.
void sort_unique(std::vector<std::string>& words);
void sort_unique(std::vector<int>& numbers);

}  // namespace tidemark
