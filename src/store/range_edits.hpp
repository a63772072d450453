// Range edits for accepting a day's suggestions, beside the Store's own.
//
// `Store::set_range_note` always writes both the note and the kind of work,
// so an empty text clears its column; accepting a suggestion whose rule
// carries only one of them must leave the other as the user typed it.
// `Store::assign_range` cuts at both edges first, and finding the row to cut
// looks at every row of the table; accepting a whole day's blocks finds the
// rows that cross any of its edges in one pass instead and cuts only there.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.hpp"

namespace tidemark {

// Sets the given texts on the live rows that start in [from, to), assigned or
// not, confirmed or not; a text not given leaves its column as it is. Given
// texts are trimmed of white space and a blank one is stored as none. No cut.
// Returns the rows changed.
DbResult<int64_t> set_range_note_fields(Store& store, int64_t from, int64_t to,
                                        std::optional<std::string_view> note,
                                        std::optional<std::string_view> activity_type);

// (start, end) of every row, live or deleted, that starts before `to` and
// ends after `from`: the rows that may have a time of [from, to] strictly
// inside them.
DbResult<std::vector<std::pair<int64_t, int64_t>>> rows_overlapping(Store& store, int64_t from,
                                                                    int64_t to);

// `Store::assign_range` without its cuts: sets client and job (clearing with
// none) and unconfirms the live rows that start in [from, to). The caller has
// cut the rows that cross from and to. Returns the rows changed.
DbResult<int64_t> assign_rows_starting_in(Store& store, int64_t from, int64_t to,
                                          std::optional<int64_t> client_id,
                                          const std::optional<std::string>& project_id);

}  // namespace tidemark
