// The records of the views of tracked time: the tiles of a day (`Block`)
// and the day itself (`DayView`), a week (`WeekView`), what filled a range of
// time (`BlockDetail`), the recycle bin (`RecycledBlock`), the last away
// period (`LastAway`, `PendingReturn`) and what the user is on now
// (`CurrentActivity`). Times are Unix seconds, durations whole seconds.
//
// Plain values that own their texts: safe to copy between threads. The
// command interface writes them as JSON in the order of their fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidemark {

// One tile of the day screen.
struct Block {
    int64_t start = 0;       // start of the first stretch
    int64_t end = 0;         // end of the last stretch in start order (not the greatest end)
    int64_t noted_secs = 0;  // every stretch, private ones included
    std::optional<int64_t> client_id;       // shared by every stretch of the block
    std::optional<std::string> project_id;  // shared likewise
    std::optional<int64_t> suggested_client_id;
    std::optional<int64_t> suggested_rule_id;  // none for a client hint's suggestion
    std::optional<std::string> suggested_because;
    bool confirmed = false;             // shared likewise
    std::vector<std::string> programs;  // most seconds first, at most 5
    std::vector<std::string> titles;    // most seconds first, at most 3
    int64_t private_secs = 0;
    std::optional<std::string> note;           // first non-empty one in start order
    std::optional<std::string> activity_type;  // likewise, chosen apart from the note

    bool operator==(const Block&) const = default;
};

// Seconds of one client.
struct ClientTotal {
    int64_t client_id = 0;
    int64_t secs = 0;
    bool operator==(const ClientTotal&) const = default;
};

// A gap between stretches: from when the earlier activity ended to when the
// next stretch started.
struct AwayPeriod {
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const AwayPeriod&) const = default;
};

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
    // Every program with its seconds, most seconds first, then name.
    std::vector<std::pair<std::string, int64_t>> programs;
    std::vector<DetailWindow> windows;  // most seconds first, then title, then program; at most 15
    std::vector<DetailPlace> places;    // most seconds first, then place; at most 15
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

// What the user is on at this moment.
struct CurrentActivity {
    enum class Kind : uint8_t {
        Off,       // tracking is not allowed (no consent, or no sign-in where one is needed)
        Paused,    // a pause is in force
        Away,      // nothing open and recently seen, or nothing names a client for it
        OnClient,  // a client hint or the best rule names client_id for the open stretch
    };
    Kind kind = Kind::Off;
    int64_t client_id = 0;  // OnClient only
    bool operator==(const CurrentActivity&) const = default;
};

}  // namespace tidemark
