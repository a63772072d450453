// The Store: the program's one connection to its database file and every
// query and update on it.
//
// `open_store` opens (or creates) the file, brings its schema up to date in
// place and seeds the five non-billable pseudo-clients. Each operation then
// returns its value, or the database's own error text ("Query returned no
// rows" where one row was required). Statements are prepared per call; no
// statement outlives its operation. An operation of several statements runs
// them in one transaction, so a failure part way leaves nothing half done.
//
// Text written through the Store is valid UTF-8 (ill-formed bytes become
// U+FFFD), and reads are strict: a value of the wrong type or text that is not
// UTF-8 fails the read with a sentence naming the column.
//
// Thread safety: none. The connection is opened without SQLite's own mutex;
// the Engine owns the Store and serialises every call with its lock. The
// 5-second busy timeout covers only other processes that open the same file.
//
// Operations on further tables can be written outside this class as
// functions over a `Store&`, using `db()` and `transaction()`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/db.hpp"
#include "store/records.hpp"
#include "store/search_index.hpp"

namespace tidemark {

class Store;
struct SchemaShape;

// Opens the database file at `path` (created when missing) and brings it up
// to date. On failure nothing is left open and the error text is returned.
DbResult<Store> open_store(const std::string& path);

class Store {
  public:
    Store(Store&&) noexcept = default;
    Store& operator=(Store&&) noexcept = default;

    // The connection, for operations written outside this class.
    Db& db() { return db_; }

    // Runs `fn` (returning DbResult<T>) in a transaction: committed when it
    // succeeds, rolled back when it fails, and the result passed on. Nests:
    // inside an open transaction it runs under a savepoint.
    template <typename F>
    auto transaction(F&& fn) -> std::invoke_result_t<F&>;
    // The same for reads only: one consistent view of the file, without its
    // write lock, so it never waits for another program that is writing.
    template <typename F>
    auto read_transaction(F&& fn) -> std::invoke_result_t<F&>;

    // --- Schema -------------------------------------------------------
    DbResult<void> add_column_if_missing(std::string_view table, std::string_view column,
                                         std::string_view declaration);
    // The stored `rule_table_v2` value; kNoRowsError when it is missing.
    DbResult<std::string> rule_table_v2_flag();
    DbResult<int64_t> count_clients_with_non_billable(std::string_view kind);

    // --- Settings and consent ----------------------------------------
    DbResult<std::optional<std::string>> get_setting(std::string_view key);
    DbResult<void> set_setting(std::string_view key, std::string_view value);
    DbResult<void> delete_setting(std::string_view key);
    DbResult<void> record_consent(int64_t version, int64_t accepted_at);
    DbResult<std::optional<int64_t>> latest_consent_version();

    // --- Activity rows ------------------------------------------------
    // Range operations select rows by start alone: from <= start < to.
    DbResult<void> insert_sample(const FinishedSession& session);
    // (start, end) of the live rows that start in [from, to] (both ends
    // included), start ascending.
    DbResult<std::vector<std::pair<int64_t, int64_t>>> live_spans_starting(int64_t from,
                                                                           int64_t to);
    // Live rows of [from, to), start ascending.
    DbResult<std::vector<ActivitySample>> samples_between(int64_t from, int64_t to);
    // Rows of the recycle bin, start ascending.
    DbResult<std::vector<DeletedSample>> deleted_samples();
    // Cuts every row (live or deleted) that has t strictly inside it into
    // [start, t) under its own id and [t, end) under a new id.
    DbResult<void> split_sample_at(int64_t t);
    // The same for the rows that start at or after `earliest_start` only: a
    // caller that knows no row starts earlier and reaches t saves the look at
    // every row after t.
    DbResult<void> split_sample_at(int64_t t, int64_t earliest_start);
    // Cuts at both edges, then sets client and job (clearing with none) and
    // unconfirms; returns the rows changed.
    DbResult<int64_t> assign_range(int64_t from, int64_t to, std::optional<int64_t> client_id,
                                   const std::optional<std::string>& project_id);
    // Cuts at both edges, then moves the unconfirmed live rows to the recycle bin.
    DbResult<int64_t> soft_delete_range(int64_t from, int64_t to, int64_t deleted_at);
    // Time added by hand: rows without a client get the client, the gaps get
    // new rows; rows with a client keep it.
    DbResult<FillResult> assign_range_with_fill(int64_t from, int64_t to, int64_t client_id,
                                                const std::optional<std::string>& project_id,
                                                std::string_view note,
                                                std::string_view activity_type,
                                                std::string_view program, std::string_view title);
    DbResult<int64_t> confirm_range(int64_t from, int64_t to);
    // Trimmed texts; an empty one is stored as NULL.
    DbResult<int64_t> set_range_note(int64_t from, int64_t to, std::string_view note,
                                     std::string_view activity_type);
    DbResult<int64_t> restore_range(int64_t from, int64_t to);
    DbResult<int64_t> purge_deleted_samples();
    DbResult<int64_t> delete_range(int64_t from, int64_t to);
    DbResult<int64_t> delete_samples_before(int64_t t);
    DbResult<int64_t> delete_unconfirmed_samples_of_program(std::string_view program);
    // Empties the activity, icon, name and failed-picture tables; returns the
    // activity rows removed.
    DbResult<int64_t> delete_all_activity();
    DbResult<bool> count_confirmed_in_range(int64_t from, int64_t to);
    // Seconds of the live rows starting in [from, to). The last answer is
    // kept until anything is written to the file (through this connection
    // or another), so the tray's once-a-tick status does not sum the day
    // again while nothing changed.
    DbResult<int64_t> tracked_seconds_between(int64_t from, int64_t to);
    DbResult<int64_t> unconfirmed_seconds_between(int64_t from, int64_t to);

    // --- Clients ------------------------------------------------------
    // Every client, by stored name (ASCII letters without case).
    DbResult<std::vector<Client>> list_clients();
    // Adds a local client (or finds the one with that name, ignoring ASCII
    // case). Refuses a blank name with "Type the client's name".
    DbResult<Client> add_client_named(std::string_view name);
    // Stores the business's client list: updates the row standing for each
    // client, adopts a local client of the same name, or inserts one. A
    // client whose name another client already holds is not stored; the
    // answer lists the names so left out, in list order.
    DbResult<std::vector<std::string>> upsert_server_clients(
        std::string_view org_id, const std::vector<ServerClient>& clients);

    // --- Send state ---------------------------------------------------
    DbResult<void> upsert_day_sync(int64_t day, std::string_view key, std::string_view hash);
    DbResult<std::optional<DaySync>> get_day_sync(int64_t day);
    // The days in [from, to) that have a send state, newest first.
    DbResult<std::vector<int64_t>> days_with_send_state(int64_t from, int64_t to);
    // The marks record the answer to `attempt` only while the day's stored
    // key and hash are still the attempt's: a late answer to an older
    // version of the day changes nothing.
    DbResult<void> mark_day_sent(const DayAttempt& attempt, int64_t sent_at);
    DbResult<void> mark_day_error(const DayAttempt& attempt, std::string_view error,
                                  bool permanent);

    // --- Program icons and names --------------------------------------
    DbResult<bool> has_program_icon(std::string_view program);
    DbResult<std::vector<std::string>> programs_without_icon();
    DbResult<void> put_program_icon(std::string_view program, const Blob& png);
    DbResult<std::vector<ProgramIcon>> list_program_icons();
    DbResult<void> delete_icons_of_size(int64_t length);
    DbResult<void> delete_program_icon(std::string_view program);
    DbResult<void> put_program_name(std::string_view program, std::string_view label);
    DbResult<std::vector<ProgramName>> list_program_names();
    DbResult<void> clear_program_names();

    // --- Derived from the rule table ----------------------------------
    // A value the layer above works out from the rule table (its prepared
    // rules), kept beside the connection. It reads as empty once a rule has
    // been added, changed or deleted through this connection, or anything
    // was written to the file by another connection, since it was set; and
    // inside a transaction, where a change may yet be rolled back, it is
    // neither read nor kept (`rule_cache_usable` is false).
    std::shared_ptr<const void> rule_cache();
    bool rule_cache_usable() const;
    void keep_rule_cache(std::shared_ptr<const void> value);

    // --- Search -------------------------------------------------------
    // Live, non-private stretches whose program, title, place and note hold
    // every word of `text` (at most 6), latest first, neighbouring rows of
    // one window merged; at most `limit` hits.
    DbResult<std::vector<SearchHit>> search_samples(std::string_view text, int64_t limit);

  private:
    friend DbResult<Store> open_store(const std::string& path);
    explicit Store(Db db)
        : db_(std::move(db)),
          search_index_(std::make_unique<SearchIndex>()),
          rule_watch_(std::make_unique<RuleWatch>()) {}
    DbResult<void> watch_rule_table();
    // The file's data version: it changes when another connection writes.
    int64_t data_version();

    // Whether the file needs its upgrade (a table, index, column, flag or
    // pseudo-client missing), read without writing; refuses, with the
    // sentence for the user, a file whose tables lack columns no upgrade adds.
    DbResult<bool> check_schema(const std::string& path);
    static DbResult<void> read_current_shape(SchemaShape& shape);
    DbResult<void> migrate_schema();
    // Takes into the word index the rows other programs wrote; false when
    // they wait still (the index then cannot narrow a search).
    bool search_index_current();
    DbResult<void> rebuild_rule_table();
    DbResult<void> seed_non_billable_clients();
    DbResult<void> split_range_edges(int64_t from, int64_t to);
    DbResult<void> begin(bool outermost, bool write = true);
    DbResult<void> commit(bool outermost);
    void rollback(bool outermost);
    // Deletes the rows `where` (constant SQL over activity_sample, taking
    // `args`) and forgets their words, in one transaction.
    template <typename... Args>
    DbResult<int64_t> delete_rows_where(std::string_view where, const Args&... args);

    Db db_;
    // Declared after the connection: its statements go before the connection does.
    std::unique_ptr<SearchIndex> search_index_;
    // Counts changes to the rule table (bumped from temporary triggers).
    struct RuleWatch {
        uint64_t changes = 0;
        uint64_t cached_at = 0;
        int64_t data_version = -1;  // of the file when the value was kept
        std::shared_ptr<const void> value;
    };
    std::unique_ptr<RuleWatch> rule_watch_;
    // What the file held when a kept answer was read: rows written through
    // this connection so far, and the file's data version.
    struct ContentMark {
        int64_t changes = -1;
        int64_t data_version = -1;
        bool operator==(const ContentMark&) const = default;
    };
    // The mark of what is read now; nothing inside a transaction that may
    // yet be rolled back (one that has written, or may write), where a kept
    // answer would outlive what it was read from.
    std::optional<ContentMark> content_mark();
    // Rows written through this connection when the open read transaction
    // began; -1 when none is open.
    int64_t read_transaction_changes_ = -1;
    struct KeptSum {
        int64_t from = 0;
        int64_t to = 0;
        ContentMark mark;
        int64_t secs = 0;
    };
    std::optional<KeptSum> tracked_kept_;
};

template <typename F>
auto Store::read_transaction(F&& fn) -> std::invoke_result_t<F&> {
    const bool outermost = !db_.in_transaction();
    if (auto begun = begin(outermost, false); !begun) {
        return std::unexpected(std::move(begun.error()));
    }
    auto result = fn();
    if (auto done = commit(outermost); !done && result) {
        rollback(outermost);
        return std::unexpected(std::move(done.error()));
    }
    return result;
}

template <typename F>
auto Store::transaction(F&& fn) -> std::invoke_result_t<F&> {
    const bool outermost = !db_.in_transaction();
    if (auto begun = begin(outermost); !begun) return std::unexpected(std::move(begun.error()));
    auto result = fn();
    if (!result) {
        rollback(outermost);
        return result;
    }
    if (auto done = commit(outermost); !done) {
        rollback(outermost);
        return std::unexpected(std::move(done.error()));
    }
    return result;
}

}  // namespace tidemark
