// The time texts the business server reads besides dates of days
// (base/civil_date.hpp): UTC instants and minutes of a local day. Pure
// functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tidemark {

// "YYYY-MM-DDTHH:MM:SSZ" of Unix seconds; instants before 1970 fall into
// their own day (-1 is 1969-12-31T23:59:59Z).
std::string format_utc_iso(int64_t secs);

// "HH:MM" of a minute of the day, 0..1439.
std::string minute_text(int64_t minute);

}  // namespace tidemark
