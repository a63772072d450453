// The time texts the business server reads: UTC instants, local dates of
// days and minutes of a local day. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tidemark {

// "YYYY-MM-DDTHH:MM:SSZ" of Unix seconds; instants before 1970 fall into
// their own day (-1 is 1969-12-31T23:59:59Z).
std::string format_utc_iso(int64_t secs);

// "YYYY-MM-DD", the local date of the day that starts at the local midnight
// `day_start`. `offset` is the local UTC offset (seconds east) at the time of
// asking, which may differ by a daylight-saving step from the one in force at
// that midnight; the date is taken at the day's noon, which lies on the right
// date under either offset.
std::string day_date_text(int64_t day_start, int64_t offset);

// "HH:MM" of a minute of the day, 0..1439.
std::string minute_text(int64_t minute);

}  // namespace tidemark
