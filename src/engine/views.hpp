// The views of tracked time the window shows: a local day (`DayView`), a
// week (`WeekView`), what filled a range of time (`BlockDetail`), the recycle
// bin (`RecycledBlock` list), and for the welcome-back prompt the last away
// period of today.
//
// A day is named by its local midnight and always runs 86400 seconds from
// it, also when daylight time begins or ends; its stretches are the live ones
// that start inside it, so a stretch that runs past midnight counts wholly in
// the day it starts in.
//
// The records are in view_records.hpp. The functions over a `Store&` read it
// and nothing else; they take no lock, so callers hold
// the Engine's lock around them. Each returns the first failing store read's
// text unchanged and never a partial view. The `..._of` functions are the
// pure cores over records already read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blocks.hpp"
#include "engine/stretch_builder.hpp"
#include "engine/view_records.hpp"
#include "rules/matching.hpp"
#include "store/orders.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace tidemark {

// A search text needs at least this many characters, once trimmed.
inline constexpr size_t kShortestSearch = 2;
// Hits a search returns at most.
inline constexpr int64_t kSearchLimit = 50;
// The windows and places of a block detail keep at most this many entries.
inline constexpr size_t kDetailListMax = 15;

// The stretch being tracked, as far as the last away period needs it.
struct OpenStretchMark {
    int64_t start = 0;      // start of its part not yet written
    int64_t last_seen = 0;  // time of the last active sample
    bool is_private = false;
};

// --- Pure cores --------------------------------------------------------
DayView day_view_of(int64_t day_start, int64_t offset, std::span<const ActivitySample> samples,
                    const RuleSet& rules);
DaySummary day_summary_of(int64_t day_start, std::span<const ActivitySample> samples);
BlockDetail block_detail_of(std::span<const ActivitySample> samples);
// `deleted` in ascending order of start, as the store returns it.
std::vector<RecycledBlock> recycle_bin_of(std::span<const DeletedSample> deleted);
// The last away period among `samples` (start order) and, when `returned_at`
// is given, one more stretch without a client and without length starting
// then; nothing when there is no away period.
std::optional<LastAway> last_away_of(std::span<const ActivitySample> samples,
                                     std::optional<int64_t> returned_at);
// Whether the last away period of a day may end in [from, to], judged from
// `near` alone: (start, end) of the day's stretches that start from
// kAwaySecs before `from` (or the day's start, if later) to `to`, start
// ascending, and `returned_at` as for last_away_of. False only when every
// stretch starting in [from, to] has one before it that ended less than
// kAwaySecs earlier, which rules a gap before it out whatever else the day
// holds; then last_away_of over the whole day ends nowhere in [from, to].
bool away_may_end_within(std::span<const std::pair<int64_t, int64_t>> near,
                         std::optional<int64_t> returned_at, int64_t from, int64_t to);

// --- Over the store (the caller holds the Engine's lock) ---------------
// The day that starts at `day_start`, with the current rules read at `offset`.
DbResult<DayView> compute_day_view(Store& store, int64_t day_start, int64_t offset);
// The seven days from `week_start` and the week's client totals.
DbResult<WeekView> compute_week_view(Store& store, int64_t week_start);
// What filled [from, to): the live stretches that start in it.
DbResult<BlockDetail> compute_block_detail(Store& store, int64_t from, int64_t to);
// Every deleted stretch grouped into blocks without suggestions; the latest
// deletion first, then the latest start.
DbResult<std::vector<RecycledBlock>> compute_recycle_bin(Store& store);
// True when the trimmed query is too short to search (the store is not read).
bool search_too_short(std::string_view query);
// The search hits for `query`, newest first; at most 50.
DbResult<std::vector<SearchHit>> search_activity(Store& store, std::string_view query);
// The last away period of today, the day that holds `now` at `offset`. The
// open stretch marks when the user came back when it was seen within
// `gap_secs`, started today and is not private.
DbResult<std::optional<LastAway>> last_away_today(Store& store,
                                                  const std::optional<OpenStretchMark>& open,
                                                  int64_t gap_secs, int64_t now, int64_t offset);

}  // namespace tidemark
