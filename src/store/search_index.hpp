// The word index that keeps the search over stored activity fast on a long
// history.
//
// The search looks for words inside a row's program, title, place and note.
// A typed word holds no white space, so it occurs in a text exactly when it
// occurs in one of the text's white-space-separated tokens. The index keeps
// each distinct token once (`search_word`, lower-cased by the full mapping,
// as the search compares them) and, for each token, the hours in which
// a row holding it starts (`search_hour`). A search first finds the tokens
// that contain each word, then the hours that hold all its words, and reads
// only the rows of those hours. Tokens repeat from row to row, so the index
// is a small part of the file.
//
// Keeping it in step:
// - the file holds only plain SQL: every row added, and every change of a
//   row's texts or start, puts the row's id in `search_queue` through
//   triggers any program that opens the file can run;
// - on this program's connection temporary triggers (`SearchIndex::attach`)
//   add the row's tokens at once through `search_index_row`, inside the
//   writing statement's own transaction, and drop the queue's insert;
// - rows queued by other programs are taken in by `catch_up`, when the file
//   is opened and before a search;
// - rows deleted for good leave their tokens behind until the store calls
//   `forget_rows` (exact: tokens still held by other rows of the same hour
//   stay) or `forget_before` / `clear`, in the same transaction as the
//   delete. A token left behind can only make a search read rows it did not
//   need, never miss one; so do the tokens of rows other programs delete.
//
// Thread safety: none; the store's owner serialises every use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tidemark {

// The length of the stretches of time the index remembers tokens by.
inline constexpr int64_t kSearchBucketSecs = 3600;

// The tokens of `text` as the index keeps them: split at Unicode white space,
// lower-cased by the full mapping, duplicates kept.
std::vector<std::string> search_tokens(std::string_view text);

class SearchIndex {
  public:
    SearchIndex();
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Registers on `db` the SQL function and the temporary triggers that
    // index this connection's writes; the tables must exist. The index must
    // outlive every statement run on `db` and be destroyed before `db` is
    // closed (it finalises its own statements).
    DbResult<void> attach(Db& db);

    // Whether the index must be built (again): any of its tables or triggers
    // missing, or the triggers of older files still there. Only reads.
    static DbResult<bool> needs_building(Db& db);
    // When `needs_building`: drops what there is of the index (older files'
    // triggers included), creates its tables and triggers and fills them
    // from the stored rows. Runs inside the caller's transaction.
    DbResult<void> create_and_fill(Db& db);

    // Whether rows written by other programs wait to be taken in.
    static DbResult<bool> has_queued(Db& db);
    // Takes in the rows waiting in the queue and empties it; after `attach`,
    // inside the caller's transaction.
    DbResult<void> catch_up(Db& db);

    // Deleting rows for good: `tokens_of_rows` reads the rows a query of
    // (start, program, title, path_or_url, note) gives, before they are
    // deleted; `forget`, after the delete, drops those of their tokens that
    // no remaining row of the same hour holds.
    struct Forgetting {
        std::vector<std::pair<int64_t, int64_t>> postings;  // (word id, hour)
    };
    DbResult<Forgetting> tokens_of_rows(Db& db, Statement& rows);
    DbResult<void> forget(Db& db, const Forgetting& forgetting);

    // After every row that starts before `t` was deleted: forgets every token
    // of the hours that end at or before `t`, and every token no hour holds.
    // (The rows of the hour that holds `t` go through `tokens_of_rows`.)
    static DbResult<void> forget_before(Db& db, int64_t t);
    // Forgets everything.
    static DbResult<void> clear(Db& db);

    // The hours (bucket numbers, newest first) whose rows may hold every one
    // of `words`; nothing when the index cannot narrow the search because
    // every word is too common (then every row must be read).
    DbResult<std::optional<std::vector<int64_t>>> candidate_hours(
        Db& db, const std::vector<std::string>& words);

    // Adds rows' tokens for the triggers (defined with the index).
    struct Writer;

  private:
    std::unique_ptr<Writer> writer_;
};

}  // namespace tidemark
