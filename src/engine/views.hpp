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
// The records are plain values, safe to copy between threads. The functions
// over a `Store&` read it and nothing else; they take no lock, so callers hold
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
#include "rules/matching.hpp"
#include "store/orders.hpp"
#include "store/records.hpp"
#include "store/store.hpp"

namespace tidemark {

// Search texts of at most this many characters (after trimming) find nothing.
inline constexpr size_t kShortestSearch = 2;
// Hits a search returns at most.
inline constexpr int64_t kSearchLimit = 50;
// The windows and places of a block detail keep at most this many entries.
inline constexpr size_t kDetailListMax = 15;
// The name under which private stretches show in a block detail.
inline constexpr std::string_view kPrivateName = "Private";

// One local day.
struct DayView {
    int64_t day_start = 0;
    int64_t noted_secs = 0;
    int64_t assigned_secs = 0;    // stretches with a client
    int64_t unassigned_secs = 0;  // stretches without one
    int64_t confirmed_secs = 0;
    std::vector<Block> blocks;
    std::vector<ClientTotal> totals;  // client id ascending
    std::vector<AwayPeriod> away;

    bool operator==(const DayView&) const = default;
};

// One day of a week: the sums of its DayView.
struct DaySummary {
    int64_t day_start = 0;
    int64_t noted_secs = 0;
    int64_t assigned_secs = 0;
    int64_t unassigned_secs = 0;
    int64_t confirmed_secs = 0;

    bool operator==(const DaySummary&) const = default;
};

struct WeekView {
    int64_t week_start = 0;
    std::vector<DaySummary> days;  // 7, from week_start, 86400 s apart
    int64_t noted_secs = 0;
    int64_t assigned_secs = 0;
    int64_t unassigned_secs = 0;
    int64_t confirmed_secs = 0;
    std::vector<ClientTotal> totals;  // most seconds first, then client id

    bool operator==(const WeekView&) const = default;
};

// Seconds on one window of one program.
struct DetailWindow {
    std::string program;
    std::string title;
    int64_t secs = 0;
    bool operator==(const DetailWindow&) const = default;
};

// Seconds on one website or folder.
struct DetailPlace {
    std::string place;
    int64_t secs = 0;
    bool operator==(const DetailPlace&) const = default;
};

// Neighbouring stretches of one window, merged.
struct TimelineEntry {
    int64_t start = 0;
    int64_t end = 0;
    std::string program;
    std::string title;
    bool operator==(const TimelineEntry&) const = default;
};

// What filled a range of time.
struct BlockDetail {
    std::vector<NamedSeconds> programs;  // every program, most seconds first, then name
    std::vector<DetailWindow> windows;   // most seconds first, then title, then program; at most 15
    std::vector<DetailPlace> places;     // most seconds first, then place; at most 15
    std::vector<TimelineEntry> timeline;
};

// One entry of the recycle bin: a block of deleted stretches.
struct RecycledBlock {
    int64_t start = 0;
    int64_t end = 0;
    int64_t noted_secs = 0;
    std::vector<std::string> programs;
    std::vector<std::string> titles;
    // The latest deletion among the deleted stretches that start in [start, end); 0 when none does.
    int64_t deleted_at = 0;

    bool operator==(const RecycledBlock&) const = default;
};

// The last away period of today and the client the user was on before it.
struct LastAway {
    AwayPeriod period;
    std::optional<int64_t> before_client_id;
    bool operator==(const LastAway&) const = default;
};

// An away period the welcome-back prompt asks about.
struct PendingReturn {
    int64_t from = 0;
    int64_t to = 0;
    std::optional<int64_t> before_client_id;
    bool operator==(const PendingReturn&) const = default;
};

// The stretch being tracked, as far as the last away period needs it.
struct OpenStretchMark {
    int64_t start = 0;      // start of its part not yet written
    int64_t last_seen = 0;  // time of the last active sample
    bool is_private = false;
};

// --- Pure cores --------------------------------------------------------
DayView day_view_of(int64_t day_start, std::span<const ActivitySample> samples,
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

// --- Over the store (the caller holds the Engine's lock) ---------------
// The day that starts at `day_start`, with the current rules.
DbResult<DayView> compute_day_view(Store& store, int64_t day_start);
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
