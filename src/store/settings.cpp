// Settings (text values by key) and the record of accepted consent texts.
#include "store/store.hpp"

namespace tidemark {

namespace {

DbResult<std::string> read_text0(const Statement& row) { return row.text(0); }

}  // namespace

DbResult<std::optional<std::string>> Store::get_setting(std::string_view key) {
    return db_.select_opt("SELECT value FROM settings WHERE key=?1", read_text0, key);
}

DbResult<void> Store::set_setting(std::string_view key, std::string_view value) {
    return db_.execute(
        "INSERT INTO settings (key,value) VALUES (?1,?2) "
        "ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        key, value);
}

DbResult<void> Store::delete_setting(std::string_view key) {
    return db_.execute("DELETE FROM settings WHERE key=?1", key);
}

DbResult<void> Store::record_consent(int64_t version, int64_t accepted_at) {
    return db_.execute("INSERT INTO consent (version,accepted_at) VALUES (?1,?2)", version,
                       accepted_at);
}

DbResult<std::optional<int64_t>> Store::latest_consent_version() {
    return db_.select_one("SELECT MAX(version) FROM consent",
                          [](const Statement& row) { return row.opt_integer(0); });
}

}  // namespace tidemark
