// Reading the date-times the calendar services write. Pure functions, safe
// from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidemark {

// Graph's "YYYY-MM-DDTHH:MM:SS[.fraction]" read as UTC (requests ask Graph
// for UTC times), e.g. "2024-03-05T09:30:00.0000000". At least 19 bytes
// after trimming, "T" at byte 10; the six fields are read as decimal
// integers (a leading sign allowed) and not range-checked; the separators
// and everything after byte 19 are not looked at.
std::optional<int64_t> parse_graph_datetime(std::string_view text);

// An RFC 3339 date-time with its zone: "Z"/"z" or "+HH:MM"/"-HH:MM" after
// the seconds and an optional fraction, e.g. "2024-03-10T09:30:00+01:00".
// A date alone or a time without a zone gives nothing.
std::optional<int64_t> parse_rfc3339(std::string_view text);

}  // namespace tidemark
