// Blocks: a day's stretches of activity turned into the tiles the day screen
// shows, plus the two other summaries made from the same stretches (seconds
// per client and away periods).
//
//   stretches  [A 10m][B 30s][A 4m]   gap 400s   [A 2m]
//   blocks     [------ block 1 ------]           [block 2]
//
// A block holds stretches that are close in time (at most 300 s apart) and
// share client, job and confirmation. Unassigned time is split further by the
// client a hint or rule suggests, and where the user switches to another
// program that stays in front for at least 120 s (a "run": consecutive
// stretches of one program, each at most 300 s after the last). Each block
// carries its top programs and titles, private seconds, note, kind of work
// and, for unassigned time, the suggested client with its reason.
//
// Pure functions over records the caller has read: no store, no settings, no
// lock. Every stretch without a client is matched against the rules exactly
// once per grouping. The input must be in ascending order of start, as the
// store returns it. Safe from any thread. The rules' days and time windows
// are read at `offset`, the UTC offset the caller sees the day at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/time.hpp"
#include "engine/view_records.hpp"
#include "rules/matching.hpp"
#include "store/orders.hpp"
#include "store/records.hpp"

namespace tidemark {

// Two stretches at most this far apart (next start - previous end) may share
// a run or a block.
inline constexpr int64_t kBlockGapSecs = 300;
// A program's run this long (or longer) can anchor a block or split one.
inline constexpr int64_t kSwitchRunSecs = 120;
// A gap this long (or longer) between stretches is an away period.
inline constexpr int64_t kAwaySecs = 900;
// The reason shown with a suggestion that came from a client hint.
inline constexpr std::string_view kHintReason = "the program told Tidemark which client it was";

// The length of a stretch, end - start.
inline int64_t stretch_secs(const ActivitySample& s) { return secs_between(s.start, s.end); }

// The blocks of `samples`, in the order of their first stretch. Stretches
// without a client get the suggestion of a client hint in their place, else
// of the best of `rules`.
std::vector<Block> group_blocks(std::span<const ActivitySample> samples, const RuleSet& rules,
                                int64_t offset);
// The same blocks with only their times, client, job, confirmation and noted
// seconds filled in, for work that needs no more (the fragment tidy).
std::vector<Block> group_block_edges(std::span<const ActivitySample> samples, const RuleSet& rules,
                                     int64_t offset);
// The same grouping with no suggestions at all (the recycle bin's).
std::vector<Block> group_blocks_without_suggestions(std::span<const DeletedSample> samples);

// One block from one non-empty group of stretches in start order. Of several
// suggested clients the one with the most seconds wins (then the lower id);
// of its sources the one with the most seconds (then a hint before a rule,
// then the lower rule id).
Block build_block(std::span<const ActivitySample> group, const RuleSet& rules, int64_t offset);

// Seconds per client over the stretches that have one (private ones
// included), by client id ascending.
std::vector<ClientTotal> client_totals(std::span<const ActivitySample> samples);

// Every gap of at least 900 s between the latest end so far and the next
// start, with the stretches ordered by start, then end. None before the first
// stretch or after the last.
std::vector<AwayPeriod> away_periods(std::span<const ActivitySample> samples);
// The same over bare (start, end) spans.
std::vector<AwayPeriod> away_gaps(std::vector<std::pair<int64_t, int64_t>> spans);

}  // namespace tidemark
