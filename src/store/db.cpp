#include "store/db.hpp"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "base/text.hpp"

namespace tidemark {

// The idle statements of one connection, by the SQL text they were made
// from. Bounded: the program's statements are a few hundred constant texts,
// and one built from outside numbers (a list of n values) must not make the
// cache grow without end.
class StatementCache {
  public:
    static constexpr size_t kMaxIdle = 256;

    ~StatementCache() { clear(); }

    // A kept statement for `sql`, taken out of the cache; null when none.
    sqlite3_stmt* take(std::string_view sql) {
        auto it = idle_.find(sql);
        if (it == idle_.end()) return nullptr;
        sqlite3_stmt* stmt = it->second;
        idle_.erase(it);
        return stmt;
    }

    // Keeps a statement that is done with, ready to run again, or finalises
    // it when the cache is full or already holds one for the same text.
    void give_back(sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const char* sql = sqlite3_sql(stmt);
        if (sql == nullptr || idle_.size() >= kMaxIdle || !idle_.try_emplace(sql, stmt).second) {
            sqlite3_finalize(stmt);
        }
    }

    void clear() {
        for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
        idle_.clear();
    }

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> idle_;
};

namespace {

std::string_view storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "an integer";
        case SQLITE_FLOAT:
            return "a real number";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "a blob";
        default:
            return "NULL";
    }
}

// Remembers a failure that says the file itself is damaged.
void note_failure(int rc, bool* damaged) {
    const int primary = rc & 0xff;
    if (damaged && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) *damaged = true;
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      db_(other.db_),
      damaged_(other.damaged_),
      cache_(std::move(other.cache_)),
      bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
        damaged_ = other.damaged_;
        cache_ = std::move(other.cache_);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    if (stmt_ == nullptr) return;
    if (std::shared_ptr<StatementCache> cache = cache_.lock()) {
        cache->give_back(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

void Statement::note_bind(int rc) {
    if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
}

Statement& Statement::bind_int64(int index, int64_t value) {
    note_bind(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (is_valid_utf8(text)) {
        note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8));
    } else {
        const std::string repaired = repair_utf8(text);
        note_bind(sqlite3_bind_text64(stmt_, index, repaired.data(), repaired.size(),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    return *this;
}

Statement& Statement::bind(int index, const Blob& bytes) {
    // A zero-length blob must still be a blob, not NULL: SQLite stores NULL
    // when the data pointer is null, so point it at something.
    static const uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    note_bind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    note_bind(sqlite3_bind_null(stmt_, index));
    return *this;
}

DbResult<bool> Statement::step() {
    if (!bind_error_.empty()) return std::unexpected(bind_error_);
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    note_failure(rc, damaged_);
    return std::unexpected(std::string(sqlite3_errmsg(db_)));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    bind_error_.clear();
}

std::string Statement::type_error(int col, std::string_view wanted) const {
    const char* name = sqlite3_column_name(stmt_, col);
    std::string text = "Column ";
    text += std::to_string(col);
    text += " (";
    text += name ? name : "?";
    text += ") holds ";
    text += storage_class_name(sqlite3_column_type(stmt_, col));
    text += " where ";
    text += wanted;
    text += " was expected";
    return text;
}

// The readers look a column up once and read its storage class and value
// from SQLite's value of it: each column routine looks the column up again.
// The value routines are as safe as the column routines here, since a
// statement is used by one thread at a time (see the header).
DbResult<int64_t> Statement::integer(int col) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, col);
    if (sqlite3_value_type(value) != SQLITE_INTEGER) {
        return std::unexpected(type_error(col, "an integer"));
    }
    return sqlite3_value_int64(value);
}

DbResult<std::optional<int64_t>> Statement::opt_integer(int col) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, col);
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(value);
        default:
            return std::unexpected(type_error(col, "an integer"));
    }
}

DbResult<bool> Statement::boolean(int col) const {
    auto value = integer(col);
    if (!value) return std::unexpected(std::move(value.error()));
    return *value != 0;
}

DbResult<std::string_view> Statement::text_of(int col, sqlite3_value* value) const {
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        return std::unexpected(type_error(col, "text"));
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view text(data ? data : "",
                                data ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0);
    if (!is_valid_utf8(text)) {
        const char* name = sqlite3_column_name(stmt_, col);
        return std::unexpected("Column " + std::to_string(col) + " (" + (name ? name : "?") +
                               ") holds text that is not valid UTF-8");
    }
    return text;
}

DbResult<std::string> Statement::text(int col) const {
    auto text = text_of(col, sqlite3_column_value(stmt_, col));
    if (!text) return std::unexpected(std::move(text.error()));
    return std::string(*text);
}

DbResult<std::optional<std::string>> Statement::opt_text(int col) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, col);
    if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
    auto text = text_of(col, value);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::string(*text);
}

DbResult<Blob> Statement::blob(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_BLOB) {
        return std::unexpected(type_error(col, "a blob"));
    }
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt_, col));
    return data ? Blob(data, data + size) : Blob{};
}

DbResult<Db> Db::open(const std::string& path, int flags) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close(handle);
        return std::unexpected(std::move(message));
    }
    return Db(handle);
}

Db::Db(sqlite3* db)
    : db_(db),
      damaged_(std::make_unique<bool>(false)),
      cache_(std::make_shared<StatementCache>()) {}

Db::Db(Db&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      damaged_(std::move(other.damaged_)),
      cache_(std::move(other.cache_)) {}

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        damaged_ = std::move(other.damaged_);
        cache_ = std::move(other.cache_);
    }
    return *this;
}

Db::~Db() { close(); }

// The kept statements go first; one still in use finalises itself when it
// goes, and keeps the connection open until then.
void Db::close() noexcept {
    cache_.reset();
    sqlite3_close_v2(db_);
}

DbResult<Statement> Db::prepare(std::string_view sql) {
    if (sqlite3_stmt* kept = cache_ ? cache_->take(sql) : nullptr) {
        return Statement(kept, db_, damaged_.get(), cache_);
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        note_failure(rc, damaged_.get());
        return std::unexpected(error_text());
    }
    return Statement(stmt, db_, damaged_.get(), cache_);
}

DbResult<void> Db::exec(const std::string& script) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    note_failure(rc, damaged_.get());
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
}

int64_t Db::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int64_t Db::changes() const { return sqlite3_changes64(db_); }

int64_t Db::total_changes() const { return sqlite3_total_changes64(db_); }

bool Db::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string Db::error_text() const { return sqlite3_errmsg(db_); }

}  // namespace tidemark
