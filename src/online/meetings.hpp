// The meetings of one local day from every connected calendar, joined into
// one list without duplicates.
//
// `calendar_meetings_task` blocks its thread for the fetches (Microsoft
// first, then Google, never side by side, each with its own HTTP client);
// no lock is held during a request. Safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "online/calendar_records.hpp"
#include "platform/token_protection.hpp"

namespace tidemark {

class Engine;

using MeetingsResult = std::expected<std::vector<Meeting>, std::string>;

// Whether two meetings are one event seen twice: the same start and end,
// and titles equal byte for byte once ASCII letters are lower-cased.
bool same_calendar_event(const Meeting& a, const Meeting& b);

// The calendars' results in order joined: every list combined, sorted
// stably by start and then title (bytes), and a meeting dropped when it is
// the same event as the one kept before it. Errors count only when no
// calendar gave a list: then the first error, or "Your calendar is not
// connected." when there were no results.
MeetingsResult merge_meetings(const std::vector<MeetingsResult>& results);

// Asks each calendar that has a stored sign-in (expired or not) for the day
// starting at `day_start` and merges the answers; the meetings' suggested
// clients are the rules' read at `offset`.
MeetingsResult calendar_meetings_task(Engine& engine, TokenProtection& protection,
                                      int64_t day_start, int64_t offset);

}  // namespace tidemark
