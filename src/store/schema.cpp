// Opening the database file, creating its tables and upgrading older files.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

#include "store/icon_failures.hpp"
#include "store/search.hpp"
#include "store/store.hpp"

namespace tidemark {

namespace {

// The first tables, as the earliest files have them. Later columns are added
// one by one below; `rule` starts in its first form and is rebuilt.
constexpr const char* kBaseScript = R"sql(
CREATE TABLE IF NOT EXISTS activity_sample (
  id INTEGER PRIMARY KEY,
  start INTEGER NOT NULL,
  end INTEGER NOT NULL,
  program TEXT NOT NULL,
  title TEXT NOT NULL,
  path_or_url TEXT,
  private INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sample_start ON activity_sample(start);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS consent (version INTEGER NOT NULL, accepted_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS client (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE
);
CREATE TABLE IF NOT EXISTS rule (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  pattern TEXT NOT NULL COLLATE NOCASE,
  client_id INTEGER NOT NULL,
  hits INTEGER NOT NULL DEFAULT 1,
  UNIQUE(kind, pattern)
);
)sql";

struct AddedColumn {
    const char* table;
    const char* column;
    const char* declaration;
};

constexpr AddedColumn kAddedColumns[] = {
    {"activity_sample", "client_id", "INTEGER"},
    {"activity_sample", "confirmed", "INTEGER NOT NULL DEFAULT 0"},
    {"activity_sample", "project_id", "TEXT"},
    {"activity_sample", "note", "TEXT"},
    {"activity_sample", "activity_type", "TEXT"},
    {"activity_sample", "deleted_at", "INTEGER"},
    {"client", "remote_id", "TEXT"},
    {"client", "org_id", "TEXT"},
    {"client", "projects_json", "TEXT"},
    {"client", "fallback_is_general", "INTEGER NOT NULL DEFAULT 0"},
    {"client", "non_billable", "TEXT"},
    {"rule", "spec", "TEXT"},
};

// The current form of `rule` drops the uniqueness of (kind, pattern): two
// rules may look for the same text with different settings.
constexpr const char* kRuleRebuildScript = R"sql(
CREATE TABLE rule_v2 (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  pattern TEXT NOT NULL COLLATE NOCASE,
  client_id INTEGER NOT NULL,
  hits INTEGER NOT NULL DEFAULT 1,
  spec TEXT
);
INSERT INTO rule_v2 (id,kind,pattern,client_id,hits,spec) SELECT id,kind,pattern,client_id,hits,spec FROM rule;
DROP TABLE rule;
ALTER TABLE rule_v2 RENAME TO rule;
INSERT INTO settings (key,value) VALUES ('rule_table_v2','1');
)sql";

constexpr const char* kLateTablesScript = R"sql(
CREATE TABLE IF NOT EXISTS program_icon (program TEXT PRIMARY KEY, png BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS program_name (program TEXT PRIMARY KEY, label TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS day_sync (
  day INTEGER PRIMARY KEY,
  key TEXT NOT NULL,
  hash TEXT NOT NULL,
  sent_hash TEXT,
  sent_at INTEGER,
  error TEXT,
  error_permanent INTEGER NOT NULL DEFAULT 0
);
-- The recycle bin is a small part of a long history: this keeps reading it
-- from walking every stored stretch.
CREATE INDEX IF NOT EXISTS idx_sample_deleted ON activity_sample(start) WHERE deleted_at IS NOT NULL;
-- Cutting a stretch at an edit's edge looks for the rows that reach past it;
-- edits are nearly always on recent days, where few rows end later.
CREATE INDEX IF NOT EXISTS idx_sample_end ON activity_sample(end);
)sql";

DbResult<int64_t> read_count(const Statement& row) { return row.integer(0); }

}  // namespace

// The tables (with their columns) and indexes of a file.
struct SchemaShape {
    std::map<std::string, std::set<std::string>> tables;
    std::set<std::string> indexes;
};

namespace {

DbResult<SchemaShape> read_shape(Db& db) {
    auto objects = db.select_rows(
        "SELECT type,name FROM sqlite_master WHERE type IN ('table','index') "
        "AND name NOT LIKE 'sqlite^_%' ESCAPE '^'",
        [](const Statement& row) -> DbResult<std::pair<std::string, std::string>> {
            FirstError take;
            std::pair<std::string, std::string> object{take(row.text(0)), take(row.text(1))};
            return take.result(std::move(object));
        });
    if (!objects) return std::unexpected(std::move(objects.error()));
    SchemaShape shape;
    for (auto& [type, name] : *objects) {
        if (type == "index") {
            shape.indexes.insert(std::move(name));
            continue;
        }
        auto columns = db.select_rows(
            "SELECT name FROM pragma_table_info(?1)",
            [](const Statement& row) { return row.text(0); }, name);
        if (!columns) return std::unexpected(std::move(columns.error()));
        shape.tables[std::move(name)] = {columns->begin(), columns->end()};
    }
    return shape;
}

bool is_added_column(std::string_view table, std::string_view column) {
    return std::ranges::any_of(kAddedColumns, [&](const AddedColumn& added) {
        return added.table == table && added.column == column;
    });
}

// Sets the connection up as every use of a file needs it.
DbResult<void> prepare_connection(Db& db) {
    sqlite3_extended_result_codes(db.handle(), 1);
    sqlite3_busy_timeout(db.handle(), 5000);
    return register_search_function(db);
}

}  // namespace

// The shape a file has once fully up to date: a file built in memory by the
// very upgrade the store runs, so the check can never drift from it.
DbResult<void> Store::read_current_shape(SchemaShape& shape) {
    auto db = Db::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto prepared = prepare_connection(*db); !prepared) return prepared;
    Store fresh(std::move(*db));
    if (auto migrated = fresh.migrate_schema(); !migrated) return migrated;
    auto read = read_shape(fresh.db_);
    if (!read) return std::unexpected(std::move(read.error()));
    shape = std::move(*read);
    return {};
}

DbResult<bool> Store::check_schema(const std::string& path) {
    SchemaShape want;
    if (auto built = read_current_shape(want); !built) return std::unexpected(built.error());
    auto have = read_shape(db_);
    if (!have) {
        const int code = sqlite3_errcode(db_.handle());
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) return std::unexpected(have.error());
        return std::unexpected("The file " + path + " cannot be read as a database (" +
                               have.error() + "), so Tidemark left it unchanged.");
    }
    bool upgrade = false;
    for (const auto& [table, columns] : want.tables) {
        const auto found = have->tables.find(table);
        if (found == have->tables.end()) {
            upgrade = true;
            continue;
        }
        for (const std::string& column : columns) {
            if (found->second.contains(column)) continue;
            if (!is_added_column(table, column)) {
                return std::unexpected("The database " + path +
                                       " was made by another program or a newer Tidemark (its "
                                       "table " +
                                       table + " has no column " + column +
                                       "), so Tidemark left it unchanged and cannot use it.");
            }
            upgrade = true;
        }
    }
    if (upgrade || !std::ranges::includes(have->indexes, want.indexes)) return true;
    auto index = SearchIndex::needs_building(db_);
    if (!index) return std::unexpected(std::move(index.error()));
    if (*index) return true;
    auto flags =
        db_.select_one("SELECT COUNT(*) FROM settings WHERE key='rule_table_v2'", read_count);
    if (!flags) return std::unexpected(std::move(flags.error()));
    if (*flags == 0) return true;
    for (const NonBillableKind& kind : non_billable_kinds) {
        auto count = count_clients_with_non_billable(kind.key);
        if (!count) return std::unexpected(std::move(count.error()));
        if (*count == 0) return true;
    }
    return false;
}

DbResult<Store> open_store(const std::string& path) {
    auto db = Db::open(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto prepared = prepare_connection(*db); !prepared)
        return std::unexpected(prepared.error());
    Store store(std::move(*db));
    // On failure `store` goes out of scope, which closes the connection.
    // The check only reads: a file that is up to date opens at once while
    // another program writes to it, and a foreign file is never touched.
    auto upgrade = store.check_schema(path);
    if (!upgrade) return std::unexpected(std::move(upgrade.error()));
    // A write-ahead log with normal syncing makes each stored stretch a cheap
    // append instead of two disk flushes; the file stays consistent after a
    // crash, and at worst the last few seconds of tracking are lost.
    if (auto journal = store.db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        !journal) {
        return std::unexpected(std::move(journal.error()));
    }
    if (*upgrade) {
        if (auto migrated = store.migrate_schema(); !migrated) {
            return std::unexpected(std::move(migrated.error()));
        }
    }
    if (auto attached = store.search_index_->attach(store.db_); !attached) {
        return std::unexpected(std::move(attached.error()));
    }
    // Rows other programs wrote since the file was last open go into the
    // word index now; should that fail, the search reads rows until it
    // succeeds, so the open goes on.
    (void)store.search_index_current();
    if (auto watched = store.watch_rule_table(); !watched) {
        return std::unexpected(std::move(watched.error()));
    }
    return store;
}

// The whole upgrade is one transaction: a file is either brought fully up to
// date or left exactly as it was, so a failed open never leaves a half-built
// table behind that would make every later open fail.
DbResult<void> Store::migrate_schema() {
    return transaction([&]() -> DbResult<void> {
        if (auto base = db_.exec(kBaseScript); !base) return base;
        for (const AddedColumn& added : kAddedColumns) {
            auto done = add_column_if_missing(added.table, added.column, added.declaration);
            if (!done) return done;
        }
        if (auto rebuilt = rebuild_rule_table(); !rebuilt) return rebuilt;
        if (auto seeded = seed_non_billable_clients(); !seeded) return seeded;
        if (auto late = db_.exec(kLateTablesScript); !late) return late;
        if (auto failures = create_icon_failure_table(db_); !failures) return failures;
        return search_index_->create_and_fill(db_);
    });
}

namespace {

void rule_table_changed(sqlite3_context* context, int, sqlite3_value**) {
    ++*static_cast<uint64_t*>(sqlite3_user_data(context));
    sqlite3_result_null(context);
}

// Temporary triggers: they belong to this connection alone and never reach
// the file, so other programs that open it are not affected.
constexpr const char* kRuleWatchScript = R"sql(
CREATE TEMP TRIGGER rule_added AFTER INSERT ON main.rule BEGIN SELECT rule_table_changed(); END;
CREATE TEMP TRIGGER rule_changed AFTER UPDATE ON main.rule BEGIN SELECT rule_table_changed(); END;
CREATE TEMP TRIGGER rule_deleted AFTER DELETE ON main.rule BEGIN SELECT rule_table_changed(); END;
)sql";

}  // namespace

DbResult<void> Store::watch_rule_table() {
    const int rc = sqlite3_create_function_v2(db_.handle(), "rule_table_changed", 0, SQLITE_UTF8,
                                              &rule_watch_->changes, rule_table_changed, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db_.error_text());
    return db_.exec(kRuleWatchScript);
}

int64_t Store::data_version() {
    auto version =
        db_.select_one("PRAGMA data_version", [](const Statement& row) { return row.integer(0); });
    return version ? *version : -1;
}

std::shared_ptr<const void> Store::rule_cache() {
    if (!rule_cache_usable() || !rule_watch_->value ||
        rule_watch_->cached_at != rule_watch_->changes)
        return nullptr;
    const int64_t version = data_version();
    if (version < 0 || version != rule_watch_->data_version) return nullptr;
    return rule_watch_->value;
}

bool Store::rule_cache_usable() const { return !db_.in_transaction(); }

void Store::keep_rule_cache(std::shared_ptr<const void> value) {
    if (!rule_cache_usable()) return;
    rule_watch_->value = std::move(value);
    rule_watch_->cached_at = rule_watch_->changes;
    rule_watch_->data_version = data_version();
}

DbResult<void> Store::add_column_if_missing(std::string_view table, std::string_view column,
                                            std::string_view declaration) {
    auto count = db_.select_one("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name=?2",
                                read_count, table, column);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != 0) return {};
    // The three names are constants of the upgrade, never outside text: an
    // ALTER TABLE cannot take them as parameters.
    std::string sql = "ALTER TABLE ";
    sql.append(table).append(" ADD COLUMN ").append(column).append(" ").append(declaration);
    sql += ";";
    return db_.exec(sql);
}

DbResult<std::string> Store::rule_table_v2_flag() {
    return db_.select_one("SELECT value FROM settings WHERE key='rule_table_v2'",
                          [](const Statement& row) { return row.text(0); });
}

// Any stored flag, whatever its value or type, means the rebuild has been done.
DbResult<void> Store::rebuild_rule_table() {
    auto flags =
        db_.select_one("SELECT COUNT(*) FROM settings WHERE key='rule_table_v2'", read_count);
    if (!flags) return std::unexpected(std::move(flags.error()));
    if (*flags != 0) return {};
    return transaction([&] { return db_.exec(kRuleRebuildScript); });
}

DbResult<int64_t> Store::count_clients_with_non_billable(std::string_view kind) {
    return db_.select_one("SELECT COUNT(*) FROM client WHERE non_billable=?1", read_count, kind);
}

// A kind is recognised by its key in `non_billable`, not by its name, so a
// renamed or hand-made row of that kind is never doubled.
DbResult<void> Store::seed_non_billable_clients() {
    for (const NonBillableKind& kind : non_billable_kinds) {
        auto count = count_clients_with_non_billable(kind.key);
        if (!count) return std::unexpected(std::move(count.error()));
        if (*count != 0) continue;
        auto inserted = db_.execute("INSERT INTO client (name,non_billable) VALUES (?1,?2)",
                                    "nb:" + std::string(kind.key), kind.key);
        if (!inserted) return std::unexpected(std::move(inserted.error()));
    }
    return {};
}

DbResult<void> Store::begin(bool outermost, bool write) {
    if (!outermost) return db_.exec("SAVEPOINT store_step;");
    // IMMEDIATE takes the write lock at once, so a transaction that reads
    // before it writes waits on another process instead of failing midway.
    auto begun = db_.exec(write ? "BEGIN IMMEDIATE;" : "BEGIN;");
    if (begun && !write) read_transaction_changes_ = db_.total_changes();
    return begun;
}

DbResult<void> Store::commit(bool outermost) {
    if (outermost) read_transaction_changes_ = -1;
    return db_.exec(outermost ? "COMMIT;" : "RELEASE store_step;");
}

void Store::rollback(bool outermost) {
    if (outermost) read_transaction_changes_ = -1;
    // The first error is the one reported; a failed rollback (the database
    // may already have rolled back by itself) adds nothing useful.
    (void)db_.exec(outermost ? "ROLLBACK;" : "ROLLBACK TO store_step; RELEASE store_step;");
}

std::optional<Store::ContentMark> Store::content_mark() {
    const int64_t changes = db_.total_changes();
    if (db_.in_transaction() &&
        (read_transaction_changes_ < 0 || read_transaction_changes_ != changes)) {
        return std::nullopt;
    }
    const int64_t version = data_version();
    if (version < 0) return std::nullopt;
    return ContentMark{changes, version};
}

}  // namespace tidemark
