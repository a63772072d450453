#include "store/icon_failures.hpp"

namespace tidemark {

DbResult<void> create_icon_failure_table(Db& db) {
    return db.exec(
        "CREATE TABLE IF NOT EXISTS icon_failure "
        "(program TEXT PRIMARY KEY, failed_at INTEGER NOT NULL);");
}

DbResult<void> note_icon_failure(Store& store, std::string_view program, int64_t now) {
    return store.transaction([&]() -> DbResult<void> {
        auto aged =
            store.db().execute("DELETE FROM icon_failure WHERE failed_at<=?1 OR failed_at>?2",
                               now - kIconFailureMemorySecs, now);
        if (!aged) return aged;
        return store.db().execute(
            "INSERT OR REPLACE INTO icon_failure (program,failed_at) VALUES (?1,?2)", program, now);
    });
}

DbResult<bool> icon_failed_lately(Store& store, std::string_view program, int64_t now) {
    auto count = store.db().select_one(
        "SELECT COUNT(*) FROM icon_failure WHERE program=?1 AND failed_at>?2 AND failed_at<=?3",
        [](const Statement& row) { return row.integer(0); }, program, now - kIconFailureMemorySecs,
        now);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count > 0;
}

}  // namespace tidemark
