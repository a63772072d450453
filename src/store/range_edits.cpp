#include "store/range_edits.hpp"

#include "base/text.hpp"

namespace tidemark {

DbResult<int64_t> set_range_note_fields(Store& store, int64_t from, int64_t to,
                                        std::optional<std::string_view> note,
                                        std::optional<std::string_view> activity_type) {
    auto stored = [](std::optional<std::string_view> text) -> std::optional<std::string_view> {
        if (!text || trim_white(*text).empty()) return std::nullopt;
        return trim_white(*text);
    };
    return store.db().run(
        "UPDATE activity_sample SET note=CASE WHEN ?5 THEN ?3 ELSE note END, "
        "activity_type=CASE WHEN ?6 THEN ?4 ELSE activity_type END "
        "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL",
        from, to, stored(note), stored(activity_type), note ? 1 : 0, activity_type ? 1 : 0);
}

// No index bounds how long a row may be, so every row is looked at; "+start"
// scans the table in its own order, cheaper than walking the start index.
DbResult<std::vector<std::pair<int64_t, int64_t>>> rows_overlapping(Store& store, int64_t from,
                                                                    int64_t to) {
    return store.db().select_rows(
        "SELECT start,end FROM activity_sample WHERE +start<?2 AND end>?1",
        [](const Statement& row) {
            FirstError take;
            std::pair<int64_t, int64_t> span{take(row.integer(0)), take(row.integer(1))};
            return take.result(span);
        },
        from, to);
}

DbResult<int64_t> assign_rows_starting_in(Store& store, int64_t from, int64_t to,
                                          std::optional<int64_t> client_id,
                                          const std::optional<std::string>& project_id) {
    return store.db().run(
        "UPDATE activity_sample SET client_id=?3, project_id=?4, confirmed=0 "
        "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL",
        from, to, client_id, project_id);
}

}  // namespace tidemark
