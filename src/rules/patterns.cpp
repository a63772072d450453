#include "rules/patterns.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/time.hpp"

namespace tidemark {
namespace {

constexpr size_t kMinWordChars = 4;

bool is_word_char(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    }
    const auto c = static_cast<UChar32>(cp);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

bool is_hint_place(std::string_view place) { return place.starts_with("hint:"); }

std::optional<std::string> site_key(std::string_view place) {
    const std::string_view t = trim_white(place);
    constexpr std::string_view kScheme = "://";
    if (const size_t scheme = t.find(kScheme); scheme != std::string_view::npos) {
        std::string_view rest = t.substr(scheme + kScheme.size());
        rest = rest.substr(0, rest.find(kScheme));
        rest = rest.substr(0, rest.find_first_of("/?#"));
        while (rest.starts_with("www.")) rest.remove_prefix(4);
        if (rest.empty()) return std::nullopt;
        return to_lower_full(rest);
    }
    const size_t slash = t.find_last_of("/\\");
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    return to_lower_full(t.substr(0, slash));
}

TitleWords::TitleWords(std::string_view title) : code_points_(utf8_to_code_points(title)) {}

std::optional<std::string> TitleWords::next_title_word() {
    while (!done_) {
        size_t end = at_;
        while (end < code_points_.size() && is_word_char(code_points_[end])) ++end;
        std::string word;
        for (size_t i = at_; i < end; ++i) append_lower(word, code_points_[i]);
        if (end >= code_points_.size()) {
            done_ = true;
        } else {
            at_ = end + 1;
        }
        if (is_title_keyword(word)) return word;
    }
    return std::nullopt;
}

bool is_title_keyword(std::string_view word) {
    if (count_code_points(word) < kMinWordChars) return false;
    if (std::ranges::find(title_stop_words, word) != title_stop_words.end()) return false;
    return !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> title_keywords(std::string_view title) {
    std::vector<std::string> words;
    TitleWords split(title);
    while (auto word = split.next_title_word()) words.push_back(std::move(*word));
    std::ranges::stable_sort(words);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::vector<std::string> top_shares(int64_t total, const std::map<std::string, int64_t>& tally,
                                    size_t n) {
    std::vector<std::pair<std::string, int64_t>> kept;
    const int64_t needed = saturating_mul(total, 6);
    for (const auto& [text, secs] : tally) {
        if (saturating_mul(secs, 10) >= needed) kept.emplace_back(text, secs);
    }
    // The map gives byte order already; the stable sort keeps it among equals.
    std::ranges::stable_sort(kept,
                             [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (size_t i = 0; i < kept.size() && i < n; ++i) out.push_back(std::move(kept[i].first));
    return out;
}

std::vector<PatternSuggestion> suggest_patterns(const std::vector<ActivitySample>& samples) {
    int64_t total = 0;
    for (const ActivitySample& s : samples) {
        if (!s.is_private) total = saturating_add(total, s.end - s.start);
    }
    if (total <= 0) return {};

    std::map<std::string, int64_t> sites;
    std::map<std::string, int64_t> words;
    for (const ActivitySample& s : samples) {
        if (s.is_private) continue;
        const int64_t secs = s.end - s.start;
        if (s.path_or_url && !is_hint_place(*s.path_or_url)) {
            if (auto key = site_key(*s.path_or_url))
                sites[*key] = saturating_add(sites[*key], secs);
        }
        for (std::string& word : title_keywords(s.title))
            words[word] = saturating_add(words[word], secs);
    }

    std::vector<PatternSuggestion> out;
    for (std::string& site : top_shares(total, sites, 2))
        out.push_back({RuleKind::Location, std::move(site)});
    if (!out.empty()) return out;
    for (std::string& word : top_shares(total, words, 3))
        out.push_back({RuleKind::TitleKeyword, std::move(word)});
    return out;
}

}  // namespace tidemark
