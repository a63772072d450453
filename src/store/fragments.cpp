#include "store/fragments.hpp"

#include <string>

namespace tidemark {

DbResult<std::optional<int64_t>> next_unconfirmed_on_client(Store& store, int64_t from) {
    return store.db().select_opt(
        "SELECT start FROM activity_sample WHERE start>=?1 AND client_id IS NOT NULL "
        "AND confirmed=0 AND deleted_at IS NULL ORDER BY start LIMIT 1",
        [](const Statement& row) { return row.integer(0); }, from);
}

DbResult<bool> live_row_starts_within(Store& store, int64_t from, int64_t to) {
    return store.db().select_one(
        "SELECT EXISTS (SELECT 1 FROM activity_sample WHERE start>=?1 AND start<=?2 "
        "AND deleted_at IS NULL)",
        [](const Statement& row) { return row.boolean(0); }, from, to);
}

DbResult<bool> live_row_reaches(Store& store, int64_t look_from, int64_t before, int64_t reach) {
    auto none = store.db().select_one(
        "SELECT NOT EXISTS (SELECT 1 FROM activity_sample WHERE start>=?3 AND start<?1 "
        "AND end>=?2 AND deleted_at IS NULL)",
        [](const Statement& row) { return row.boolean(0); }, before, reach, look_from);
    if (!none) return std::unexpected(std::move(none.error()));
    return !*none;
}

DbResult<std::vector<std::pair<int64_t, int64_t>>> binned_spans(Store& store, int64_t from,
                                                                int64_t to, int64_t look_from) {
    return store.db().select_rows(
        "SELECT start,end FROM activity_sample WHERE deleted_at IS NOT NULL "
        "AND start>=?3 AND start<?2 AND end>?1",
        [](const Statement& row) -> DbResult<std::pair<int64_t, int64_t>> {
            auto start = row.integer(0);
            if (!start) return std::unexpected(std::move(start.error()));
            auto end = row.integer(1);
            if (!end) return std::unexpected(std::move(end.error()));
            return std::pair{*start, *end};
        },
        from, to, look_from);
}

DbResult<void> checkpoint_log(Store& store) {
    return store.db().exec("PRAGMA wal_checkpoint(PASSIVE)");
}

CheckpointsApart::CheckpointsApart(Store& store, int64_t pages) : store_(store) {
    auto had = store_.db().select_one("PRAGMA wal_autocheckpoint",
                                      [](const Statement& row) { return row.integer(0); });
    if (!had) return;
    before_ = *had;
    if (!set(pages)) before_.reset();
}

CheckpointsApart::~CheckpointsApart() {
    if (before_) set(*before_);
}

bool CheckpointsApart::set(int64_t pages) {
    return store_.db().exec("PRAGMA wal_autocheckpoint=" + std::to_string(pages)).has_value();
}

}  // namespace tidemark
