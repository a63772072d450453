// The reads and writes the tidy of short fragments makes on the stored
// stretches, beside the Store's own: it works through the history a stretch
// of days at a time and must find where days can be cut apart, and which
// rows an assignment has to cut, without looking at the whole table.
//
// Times are seconds; a row "starts in" a range by its start alone, as in the
// Store. Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "store/store.hpp"

namespace tidemark {

// The start of the first live, unconfirmed row on a client at or after `from`.
DbResult<std::optional<int64_t>> next_unconfirmed_on_client(Store& store, int64_t from);

// Whether a live row starts in [from, to] (both ends included).
DbResult<bool> live_row_starts_within(Store& store, int64_t from, int64_t to);

// Whether a live row that starts in [look_from, before) ends at or after
// `reach`.
DbResult<bool> live_row_reaches(Store& store, int64_t look_from, int64_t before, int64_t reach);

// The (start, end) of every row in the recycle bin that starts in
// [look_from, to) and ends after `from`: those of them that reach into
// [from, to). The caller bounds how far back it looks.
DbResult<std::vector<std::pair<int64_t, int64_t>>> binned_spans(Store& store, int64_t from,
                                                                int64_t to, int64_t look_from);

// Copies what the write-ahead log holds back into the file, as far as no
// reader stops it (a passive checkpoint).
DbResult<void> checkpoint_log(Store& store);

// While it lives, the connection copies the write-ahead log back into the
// file only once the log holds `pages` pages; afterwards the interval it had
// is put back, so the rest of the program writes as before. When the
// interval cannot be read or set, nothing changes.
class CheckpointsApart {
  public:
    CheckpointsApart(Store& store, int64_t pages);
    ~CheckpointsApart();
    CheckpointsApart(const CheckpointsApart&) = delete;
    CheckpointsApart& operator=(const CheckpointsApart&) = delete;

  private:
    bool set(int64_t pages);
    Store& store_;
    std::optional<int64_t> before_;
};

}  // namespace tidemark
