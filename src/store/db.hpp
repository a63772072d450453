// The SQLite connection and statements the store runs on.
//
// A thin RAII layer over SQLite's C API: `Db` owns one connection and
// `Statement` one prepared statement, each finalised or closed when it goes
// out of scope. Values reach SQL only as numbered parameters (?1, ?2, ...);
// text is made valid UTF-8 as it is bound (ill-formed bytes become U+FFFD), so
// no text written through this layer can make a later strict read fail.
// Column readers are strict: a value of another storage class than the one
// asked for, a NULL where a value is required, or text that is not valid
// UTF-8 is an error, never a silently converted value.
//
// Failures are returned as `std::expected` holding SQLite's own message for
// the failed call ("UNIQUE constraint failed: client.name", ...), or this
// layer's sentence for a value it refuses. Nothing here throws.
//
// A `Db` keeps the statements it prepared once they are done with (reset,
// their bindings cleared), up to a bound, and hands one out again when the
// same SQL text is prepared: the program runs the same few statements many
// times a minute, and compiling them is most of the cost of a short query.
// A statement is never handed out twice at once; SQLite compiles a kept one
// again by itself when the schema has changed.
//
// Thread safety: none. A `Db` and its statements must be used by one thread
// at a time; the store's owner serialises every use with its own lock.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tidemark {

class StatementCache;

template <typename T>
using DbResult = std::expected<T, std::string>;

// The error of a query that must give one row and gave none.
inline constexpr std::string_view kNoRowsError = "Query returned no rows";

using Blob = std::vector<uint8_t>;

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds parameter ?index (numbered from 1). A failed bind does not stop
    // the chain: its message is returned by the next step().
    template <std::integral I>
    Statement& bind(int index, I value) {
        return bind_int64(index, static_cast<int64_t>(value));
    }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const Blob& bytes);
    Statement& bind(int index, std::nullopt_t);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }

    // Binds the arguments to ?1, ?2, ... in order.
    template <typename... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Runs the statement to its next row: true when a row is ready to be
    // read, false when the statement has finished.
    DbResult<bool> step();

    // Makes the statement ready to run again; its bound values stay until
    // bound anew.
    void reset();

    // Strict readers of the current row's column `col` (numbered from 0).
    DbResult<int64_t> integer(int col) const;
    DbResult<std::optional<int64_t>> opt_integer(int col) const;
    // An integer column read as a switch: any value but 0 is true.
    DbResult<bool> boolean(int col) const;
    DbResult<std::string> text(int col) const;
    DbResult<std::optional<std::string>> opt_text(int col) const;
    DbResult<Blob> blob(int col) const;

  private:
    friend class Db;
    Statement(sqlite3_stmt* stmt, sqlite3* db, bool* damaged, std::weak_ptr<StatementCache> cache)
        : stmt_(stmt), db_(db), damaged_(damaged), cache_(std::move(cache)) {}
    Statement& bind_int64(int index, int64_t value);
    void note_bind(int rc);
    std::string type_error(int col, std::string_view wanted) const;
    // The text of column `col` whose value is `value`, checked; valid until
    // the statement steps or resets.
    DbResult<std::string_view> text_of(int col, sqlite3_value* value) const;
    // Gives the statement back to its connection's cache, or finalises it.
    void release() noexcept;

    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
    bool* damaged_ = nullptr;
    std::weak_ptr<StatementCache> cache_;
    std::string bind_error_;
};

class Db {
  public:
    // Opens the database file at `path` with SQLite's open `flags`. On
    // failure the half-opened connection is closed and its message returned.
    static DbResult<Db> open(const std::string& path, int flags);

    Db(Db&& other) noexcept;
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    DbResult<Statement> prepare(std::string_view sql);

    // Runs a script of one or more statements that take no parameters.
    DbResult<void> exec(const std::string& script);

    // Prepares `sql`, binds `args` to ?1, ?2, ..., runs it to the end and
    // returns the number of rows the statement changed.
    template <typename... Args>
    DbResult<int64_t> run(std::string_view sql, const Args&... args);

    // The same for a statement whose count of changed rows does not matter.
    template <typename... Args>
    DbResult<void> execute(std::string_view sql, const Args&... args) {
        auto changed = run(sql, args...);
        if (!changed) return std::unexpected(std::move(changed.error()));
        return {};
    }

    // Runs a query with `args` bound and reads its rows with `read`, by the
    // rules of read_rows, read_one_row and read_opt_row below.
    template <typename Read, typename... Args>
    auto select_rows(std::string_view sql, Read read, const Args&... args);
    template <typename Read, typename... Args>
    auto select_one(std::string_view sql, Read read, const Args&... args);
    template <typename Read, typename... Args>
    auto select_opt(std::string_view sql, Read read, const Args&... args);

    // Prepares `sql` and binds `args`, ready for stepping through its rows.
    template <typename... Args>
    DbResult<Statement> query(std::string_view sql, const Args&... args) {
        auto stmt = prepare(sql);
        if (stmt) stmt->bind_all(args...);
        return stmt;
    }

    int64_t last_insert_rowid() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int64_t changes() const;
    // Rows changed through this connection since it was opened, those of
    // triggers and of statements later rolled back included.
    int64_t total_changes() const;
    // True while a transaction is open on the connection.
    bool in_transaction() const;
    std::string error_text() const;
    // True once any call on this connection or its statements failed
    // because the file is damaged or is not a database; it stays true.
    bool damage_seen() const { return damaged_ && *damaged_; }

    sqlite3* handle() const { return db_; }

  private:
    explicit Db(sqlite3* db);
    void close() noexcept;
    sqlite3* db_ = nullptr;
    // On the heap, so that statements keep pointing at it when the Db moves.
    std::unique_ptr<bool> damaged_;
    // Idle prepared statements by SQL text; statements in use point at it
    // weakly, so one that outlives the connection object is finalised.
    std::shared_ptr<StatementCache> cache_;
};

// Gathers the columns of one row into a record, keeping the first error:
//   FirstError take; r.id = take(row.integer(0)); r.name = take(row.text(1));
//   return take.result(std::move(r));
class FirstError {
  public:
    template <typename T>
    T operator()(DbResult<T> value) {
        if (value) return std::move(*value);
        if (!error_) error_ = std::move(value.error());
        return T{};
    }
    template <typename T>
    DbResult<T> result(T record) {
        if (error_) return std::unexpected(std::move(*error_));
        return record;
    }
    // The same for a record gathered in place.
    DbResult<void> result() {
        if (error_) return std::unexpected(std::move(*error_));
        return {};
    }

  private:
    std::optional<std::string> error_;
};

// Steps through every row of `stmt` and turns each into a record with
// `read` (const Statement& -> DbResult<T>). The first row that cannot be read
// ends the query with its error; no partial list is returned.
template <typename Read>
auto read_rows(Statement& stmt, Read read)
    -> DbResult<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<Read&, const Statement&>::value_type;
    std::vector<T> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return rows;
        auto row = read(std::as_const(stmt));
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
}

// The first row of `stmt` read with `read`, or kNoRowsError when there is none.
template <typename Read>
auto read_one_row(Statement& stmt, Read read) -> std::invoke_result_t<Read&, const Statement&> {
    auto more = stmt.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(std::string(kNoRowsError));
    return read(std::as_const(stmt));
}

// The first row of `stmt` read with `read`, or nothing when there is none.
template <typename Read>
auto read_opt_row(Statement& stmt, Read read)
    -> DbResult<std::optional<typename std::invoke_result_t<Read&, const Statement&>::value_type>> {
    auto more = stmt.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::nullopt;
    auto row = read(std::as_const(stmt));
    if (!row) return std::unexpected(std::move(row.error()));
    return std::move(*row);
}

template <typename Read, typename... Args>
auto Db::select_rows(std::string_view sql, Read read, const Args&... args) {
    auto stmt = query(sql, args...);
    using Result = decltype(read_rows(*stmt, read));
    if (!stmt) return Result(std::unexpect, std::move(stmt.error()));
    return read_rows(*stmt, read);
}

template <typename Read, typename... Args>
auto Db::select_one(std::string_view sql, Read read, const Args&... args) {
    auto stmt = query(sql, args...);
    using Result = decltype(read_one_row(*stmt, read));
    if (!stmt) return Result(std::unexpect, std::move(stmt.error()));
    return read_one_row(*stmt, read);
}

template <typename Read, typename... Args>
auto Db::select_opt(std::string_view sql, Read read, const Args&... args) {
    auto stmt = query(sql, args...);
    using Result = decltype(read_opt_row(*stmt, read));
    if (!stmt) return Result(std::unexpect, std::move(stmt.error()));
    return read_opt_row(*stmt, read);
}

template <typename... Args>
DbResult<int64_t> Db::run(std::string_view sql, const Args&... args) {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return changes();
    }
}

}  // namespace tidemark
