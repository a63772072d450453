// Candidate rule patterns found in the user's own activity.
//
// The site of a place (`site_key`), the words of a window title
// (`title_keywords`), and `suggest_patterns`, which picks the sites or else
// the title words that hold at least 60 per cent of a list of stretches.
// Learning proposals and the suggestions from history are built on these.
//
// Everything here is a pure function of its arguments, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"
#include "store/records.hpp"

namespace tidemark {

// A candidate pattern: kind is Location or TitleKeyword.
struct PatternSuggestion {
    RuleKind kind = RuleKind::Location;
    std::string pattern;

    bool operator==(const PatternSuggestion&) const = default;
};

// Words never taken as title words. "tab" and "new" are below the length
// minimum and never reached; they stay for whoever shortens it.
inline constexpr std::array<std::string_view, 30> title_stop_words = {
    "microsoft", "google",     "chrome", "edge",     "firefox",  "excel",    "word",   "outlook",
    "teams",     "powerpoint", "inbox",  "document", "untitled", "workbook", "window", "this",
    "that",      "with",       "from",   "file",     "edit",     "view",     "page",   "home",
    "tab",       "new",        "mail",   "calendar", "search",   "explorer"};

// The site of an address (its host and port, without leading "www.",
// lower-cased) or the parent of a folder, lower-cased; nothing when there is none.
std::optional<std::string> site_key(std::string_view place);

// A running split of a title into lower-cased words at every character that
// is neither alphabetic nor numeric.
class TitleWords {
  public:
    explicit TitleWords(std::string_view title);
    // The next word `is_title_keyword` accepts, or nothing at the end.
    std::optional<std::string> next_title_word();

  private:
    std::u32string code_points_;
    size_t at_ = 0;
    bool done_ = false;
};

// True for a lower-case word of at least 4 characters that is not a stop
// word and not made of ASCII digits alone.
bool is_title_keyword(std::string_view word);

// The accepted words of a title, sorted in byte order, without repeats.
std::vector<std::string> title_keywords(std::string_view title);

// The texts of `tally` holding at least 60 per cent of `total`, most seconds
// first, then in byte order; at most `n`.
std::vector<std::string> top_shares(int64_t total, const std::map<std::string, int64_t>& tally,
                                    size_t n);

// Up to two dominant sites of the non-private stretches; without one, up to
// three dominant title words.
std::vector<PatternSuggestion> suggest_patterns(const std::vector<ActivitySample>& samples);

// True when a place is a client hint rather than a real place.
bool is_hint_place(std::string_view place);

}  // namespace tidemark
