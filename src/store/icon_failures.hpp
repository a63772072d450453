// Programs whose picture failed to draw (refused, crashed, ran out of time),
// kept for a day so that a bad file costs one attempt rather than one per
// start. A row names the program and when its picture last failed; a
// program whose icon is stored is never looked at again, so its row simply
// ages out.
//
// Functions over a Store; the caller serialises them as it does the Store.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/store.hpp"

namespace tidemark {

// How long a failed picture is remembered, in seconds.
inline constexpr int64_t kIconFailureMemorySecs = 86400;

// The upgrade step that adds the table to files made before it existed.
DbResult<void> create_icon_failure_table(Db& db);

// Notes that the program's picture failed at `now`, and forgets failures
// older than the memory.
DbResult<void> note_icon_failure(Store& store, std::string_view program, int64_t now);

// True when the program's picture failed less than a day before `now`
// (a failure dated after `now`, by a clock since set back, does not count).
DbResult<bool> icon_failed_lately(Store& store, std::string_view program, int64_t now);

}  // namespace tidemark
