// Rules suggested from the last days' assignments, and carrying the current
// suggestions into past days.
//
// `suggest_rules_from_history` tallies, for every site and title word of the
// assigned stretches of a window of local days, the seconds and days of each
// client, and suggests the patterns that went almost all to one client on at
// least two days and for at least ten minutes, where no rule of that kind has
// the pattern yet. `apply_rules_to_past` walks today and the days before it,
// newest first, and lets a day function give each day's suggested blocks
// their clients (the blocks themselves are the engine's to build).
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace tidemark {

struct RuleSuggestion {
    std::string kind;  // "location" or "title"
    std::string pattern;
    int64_t client_id = 0;
    std::string client_name;
    int64_t secs = 0;
    uint64_t days = 0;
    int64_t unassigned_secs = 0;

    bool operator==(const RuleSuggestion&) const = default;
};

struct ApplyPastResult {
    int64_t secs = 0;
    int64_t days = 0;
    bool done = false;
};

inline constexpr size_t kMaxRuleSuggestions = 20;

// At most 20 suggestions over the `days` local days ending with the one that
// starts at `today`, most seconds first, then by pattern in byte order;
// the stretches' days and times are read at `offset`.
std::expected<std::vector<RuleSuggestion>, std::string> suggest_rules_from_history(Store& store,
                                                                                   int64_t today,
                                                                                   int64_t offset,
                                                                                   int64_t days);

// Handles one local day (its midnight), giving (or on a dry run counting) the
// seconds of its suggested blocks; answers the seconds counted.
using DaySuggestionsFn =
    std::function<std::expected<int64_t, std::string>(int64_t day, bool dry_run)>;

// Runs `accept_day` for today and the days before it, `days` (1 to 14) days
// in all, newest first. Each day's writes are one transaction: a failure
// answers its text, and the days handled before it keep their changes.
std::expected<ApplyPastResult, std::string> apply_rules_to_past(Store& store, int64_t today,
                                                                int64_t days, bool dry_run,
                                                                const DaySuggestionsFn& accept_day);

// The refusal of a day count outside 1..14, or nothing; callers check before
// taking the engine lock.
std::optional<std::string> check_past_days(int64_t days);

}  // namespace tidemark
