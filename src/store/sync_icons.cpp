// Per-day send state, and the icons and display names of programs.
#include "store/store.hpp"

namespace tidemark {

DbResult<void> Store::upsert_day_sync(int64_t day, std::string_view key, std::string_view hash) {
    return db_.execute(
        "INSERT INTO day_sync (day,key,hash) VALUES (?1,?2,?3) "
        "ON CONFLICT(day) DO UPDATE SET key=excluded.key, hash=excluded.hash",
        day, key, hash);
}

DbResult<std::optional<DaySync>> Store::get_day_sync(int64_t day) {
    return db_.select_opt(
        "SELECT key,hash,sent_hash,sent_at,error,error_permanent FROM day_sync WHERE day=?1",
        [](const Statement& row) {
            FirstError take;
            DaySync sync;
            sync.key = take(row.text(0));
            sync.hash = take(row.text(1));
            sync.sent_hash = take(row.opt_text(2));
            sync.sent_at = take(row.opt_integer(3));
            sync.error = take(row.opt_text(4));
            sync.error_permanent = take(row.boolean(5));
            return take.result(std::move(sync));
        },
        day);
}

DbResult<std::vector<int64_t>> Store::days_with_send_state(int64_t from, int64_t to) {
    return db_.select_rows(
        "SELECT day FROM day_sync WHERE day>=?1 AND day<?2 ORDER BY day DESC",
        [](const Statement& row) { return row.integer(0); }, from, to);
}

DbResult<void> Store::mark_day_sent(const DayAttempt& attempt, int64_t sent_at) {
    return db_.execute(
        "UPDATE day_sync SET sent_hash=?3, sent_at=?4, error=NULL, error_permanent=0 "
        "WHERE day=?1 AND key=?2 AND hash=?3",
        attempt.day, attempt.key, attempt.hash, sent_at);
}

DbResult<void> Store::mark_day_error(const DayAttempt& attempt, std::string_view error,
                                     bool permanent) {
    return db_.execute(
        "UPDATE day_sync SET error=?4, error_permanent=?5 WHERE day=?1 AND key=?2 AND hash=?3",
        attempt.day, attempt.key, attempt.hash, error, permanent ? 1 : 0);
}

DbResult<bool> Store::has_program_icon(std::string_view program) {
    auto count = db_.select_one(
        "SELECT COUNT(*) FROM program_icon WHERE program=?1",
        [](const Statement& row) { return row.integer(0); }, program);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count > 0;
}

DbResult<std::vector<std::string>> Store::programs_without_icon() {
    return db_.select_rows(
        "SELECT DISTINCT program FROM activity_sample WHERE program<>'' AND deleted_at IS NULL "
        "AND program NOT IN (SELECT program FROM program_icon)",
        [](const Statement& row) { return row.text(0); });
}

DbResult<void> Store::put_program_icon(std::string_view program, const Blob& png) {
    return db_.execute("INSERT OR REPLACE INTO program_icon (program,png) VALUES (?1,?2)", program,
                       png);
}

DbResult<std::vector<ProgramIcon>> Store::list_program_icons() {
    return db_.select_rows("SELECT program,png FROM program_icon ORDER BY program",
                           [](const Statement& row) {
                               FirstError take;
                               ProgramIcon icon{take(row.text(0)), take(row.blob(1))};
                               return take.result(std::move(icon));
                           });
}

DbResult<void> Store::delete_icons_of_size(int64_t length) {
    return db_.execute("DELETE FROM program_icon WHERE length(png)=?1", length);
}

DbResult<void> Store::delete_program_icon(std::string_view program) {
    return db_.execute("DELETE FROM program_icon WHERE program=?1", program);
}

DbResult<void> Store::put_program_name(std::string_view program, std::string_view label) {
    return db_.execute("INSERT OR REPLACE INTO program_name (program,label) VALUES (?1,?2)",
                       program, label);
}

DbResult<std::vector<ProgramName>> Store::list_program_names() {
    return db_.select_rows("SELECT program,label FROM program_name ORDER BY program",
                           [](const Statement& row) {
                               FirstError take;
                               ProgramName name{take(row.text(0)), take(row.text(1))};
                               return take.result(std::move(name));
                           });
}

DbResult<void> Store::clear_program_names() { return db_.execute("DELETE FROM program_name"); }

}  // namespace tidemark
