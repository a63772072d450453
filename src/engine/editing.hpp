// Day editing: the checks every edit of tracked time makes before it changes
// anything, and accepting a day's suggestions.
//
//   day    [day_start ..................................... day_start + 86400)
//   range              [from ........ to)        lies in the day
//
// A range edit acts on the stretches that start in [from, to). The checks
// are pure and run before the engine lock is taken; each answers the one
// sentence the user sees at the first failed check, or nothing. Day starts
// and ranges come from the page, so no check adds to or subtracts from them
// in a way that could overflow: a day start that has no end within the
// signed 64-bit range is refused.
//
// `accept_day_suggestions` works on a Store whose Engine lock the caller
// holds; the rest is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blocks.hpp"
#include "engine/views.hpp"
#include "rules/rule.hpp"
#include "store/store.hpp"

namespace tidemark {

// Limits on the user's texts, in characters of the trimmed text; a text at
// the limit is accepted.
inline constexpr size_t kNoteMaxChars = 500;
inline constexpr size_t kActivityTypeMaxChars = 60;
// Limits on time added by hand or from a meeting.
inline constexpr int64_t kShortestAddedSecs = 60;
inline constexpr int64_t kLongestAddedSecs = 57600;
// The program of the stretches that fill time added by hand, and of those
// that fill a calendar meeting (whose title the meeting rules look at).
inline constexpr std::string_view kAddedByHandProgram = "Added by hand";
inline constexpr std::string_view kCalendarProgram = "Calendar";

inline constexpr std::string_view kNotInDay = "That time is not in this day";
inline constexpr std::string_view kDayOutOfRange = "That day is out of range.";
inline constexpr std::string_view kUnknownClient = "Choose who this time was for";
inline constexpr std::string_view kConfirmedTime =
    "That time was confirmed. Take it off its client first, then delete it.";

// What adding time did: the day afterwards, the seconds of the range now on
// the chosen client (taken over from unassigned stretches or newly written)
// and the seconds that already had a client and kept it.
struct AddTimeResult {
    DayView view;
    int64_t added_secs = 0;
    int64_t kept_secs = 0;
};

// day_start + 86400, or the refusal of a day start too late to have an end.
std::expected<int64_t, std::string> day_end_of(int64_t day_start);

// Whether the range is not empty and lies in the day [day_start, day_end).
bool range_in_day(const Range& range, int64_t day_start, int64_t day_end);

// The refusal of a note over 500 or a kind of work over 60 characters
// (trimmed), in that order; nothing when both fit.
std::optional<std::string> check_note_texts(std::string_view note, std::string_view activity_type);

// The refusal of time to add, in this order: a day start without an end; a
// range outside the day; under a minute (also empty or reversed); longer
// than 16 hours; ending after now; then the note and kind-of-work limits.
std::optional<std::string> check_added_time(int64_t day_start, int64_t from, int64_t to,
                                            int64_t now, std::string_view note,
                                            std::string_view activity_type);

// One block to give to its suggested client.
struct SuggestionTake {
    int64_t from = 0;
    int64_t to = 0;
    int64_t client_id = 0;
    std::optional<std::string> project_id;  // the suggesting rule's job
    // The suggesting rule's texts, each only when it is there and not blank:
    // a text the rule does not carry leaves the block's own as it is.
    std::optional<std::string> note;
    std::optional<std::string> activity_type;

    bool operator==(const SuggestionTake&) const = default;
};

struct SuggestionPlan {
    std::vector<SuggestionTake> takes;  // in block order
    int64_t secs = 0;                   // noted minus private seconds of the blocks taken
};

// The blocks to take, as they stand: those without a client, not confirmed,
// with a suggested client (only `client_id`'s when given). `rules` is the
// rule list the blocks were grouped with.
SuggestionPlan plan_suggestions(std::span<const Block> blocks, const std::vector<Rule>& rules,
                                std::optional<int64_t> client_id);

// Gives the day's suggested blocks (only those suggested for `client_id`
// when given) their suggested client, with the suggesting rule's job and
// texts; answers the seconds taken. The blocks are those of the day before
// the first change: the run does not regroup them. A dry run changes nothing
// and answers what a real run would take. On a store error the blocks given
// before keep their client.
DbResult<int64_t> accept_day_suggestions(Store& store, int64_t day_start, int64_t offset,
                                         std::optional<int64_t> client_id, bool dry_run);

}  // namespace tidemark
