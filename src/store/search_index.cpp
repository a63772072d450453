#include "store/search_index.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/text.hpp"
#include "base/time.hpp"

namespace tidemark {

namespace {

// The index's tables, and the queue of rows it has yet to take in. The
// queue's triggers are plain SQL, so any program that opens the file can
// still write activity rows: what it writes waits in the queue until this
// program takes it in (`catch_up`).
constexpr const char* kTablesScript = R"sql(
CREATE TABLE search_word (id INTEGER PRIMARY KEY, word TEXT NOT NULL UNIQUE);
CREATE TABLE search_hour (
  word_id INTEGER NOT NULL,
  hour INTEGER NOT NULL,
  PRIMARY KEY (word_id, hour)
) WITHOUT ROWID;
CREATE TABLE search_queue (id INTEGER PRIMARY KEY);
CREATE TRIGGER search_queue_added AFTER INSERT ON activity_sample BEGIN
  INSERT OR IGNORE INTO search_queue (id) VALUES (new.id);
END;
CREATE TRIGGER search_queue_changed AFTER UPDATE OF start, program, title, path_or_url, note
ON activity_sample
WHEN new.start IS NOT old.start OR new.program IS NOT old.program OR new.title IS NOT old.title
  OR new.path_or_url IS NOT old.path_or_url OR new.note IS NOT old.note
BEGIN
  INSERT OR IGNORE INTO search_queue (id) VALUES (new.id);
END;
)sql";

// How many objects of the file the index has (its three tables and two
// triggers): with one missing it is built again.
constexpr int64_t kIndexObjects = 5;

// Triggers of older files that called this program's function, so that no
// other program could write a row; they go, and the index is built again.
constexpr const char* kDropScript = R"sql(
DROP TRIGGER IF EXISTS search_row_added;
DROP TRIGGER IF EXISTS search_row_changed;
DROP TRIGGER IF EXISTS search_queue_added;
DROP TRIGGER IF EXISTS search_queue_changed;
DROP TABLE IF EXISTS search_queue;
DROP TABLE IF EXISTS search_hour;
DROP TABLE IF EXISTS search_word;
)sql";

// This connection's own triggers: they belong to it alone and never reach
// the file. Its writes go into the index at once, inside the writing
// statement's transaction, and so never wait in the queue (the queue's
// insert is dropped before it is made).
constexpr const char* kOwnTriggersScript = R"sql(
CREATE TEMP TRIGGER search_index_added AFTER INSERT ON main.activity_sample BEGIN
  SELECT search_index_row(new.start, new.program, new.title, new.path_or_url, new.note);
END;
CREATE TEMP TRIGGER search_index_changed
AFTER UPDATE OF start, program, title, path_or_url, note ON main.activity_sample
WHEN new.start IS NOT old.start OR new.program IS NOT old.program OR new.title IS NOT old.title
  OR new.path_or_url IS NOT old.path_or_url OR new.note IS NOT old.note
BEGIN
  SELECT search_index_row(new.start, new.program, new.title, new.path_or_url, new.note);
END;
CREATE TEMP TRIGGER search_queue_own BEFORE INSERT ON main.search_queue BEGIN
  SELECT RAISE(IGNORE);
END;
)sql";

// Beyond this many (token, hour) entries for one word the index does not
// narrow the search enough to pay for reading them: the word is common, and
// the newest rows give its hits soon enough.
constexpr size_t kMaxCandidatePostings = 50000;

int64_t hour_of(int64_t t) { return floor_div(t, kSearchBucketSecs); }

std::string_view column_text(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_NULL) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
}

// Calls `fn` with each token of `text`, lower-cased by the full mapping.
template <typename Fn>
void for_each_token(std::string_view text, Fn&& fn) {
    std::string token;
    for (const std::string_view piece : split_white(text)) {
        to_lower_full_into(token, piece);
        fn(token);
    }
}

// The tokens of one row's four texts, each once.
std::vector<std::string> row_tokens(std::initializer_list<std::string_view> texts) {
    std::vector<std::string> tokens;
    for (const std::string_view text : texts) {
        for_each_token(text, [&](const std::string& token) { tokens.push_back(token); });
    }
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

DbResult<std::vector<std::string>> read_row_tokens(const Statement& row) {
    std::vector<std::string_view> texts;
    std::string fields[4];
    for (int col = 1; col <= 4; ++col) {
        auto text = row.opt_text(col);
        if (!text) return std::unexpected(std::move(text.error()));
        fields[col - 1] = text->value_or("");
    }
    return row_tokens({fields[0], fields[1], fields[2], fields[3]});
}

// Calls `fn(hour, tokens)` (answering DbResult<void>) for each row of
// `rows` (start, program, title, place, note), the row's tokens each once;
// stops at the first error, the read's or `fn`'s.
template <typename Fn>
DbResult<void> for_each_row(Statement& rows, Fn&& fn) {
    for (;;) {
        auto more = rows.step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        auto start = rows.integer(0);
        if (!start) return std::unexpected(std::move(start.error()));
        auto tokens = read_row_tokens(rows);
        if (!tokens) return std::unexpected(std::move(tokens.error()));
        if (auto done = fn(hour_of(*start), *tokens); !done) return done;
    }
}

}  // namespace

std::vector<std::string> search_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for_each_token(text, [&](const std::string& token) { tokens.push_back(token); });
    return tokens;
}

// Adds rows' tokens from inside the triggers. Its statements run nested in
// the statement that fired the trigger, on the same connection.
struct SearchIndex::Writer {
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* add = nullptr;
    sqlite3_stmt* post = nullptr;

    ~Writer() {
        sqlite3_finalize(find);
        sqlite3_finalize(add);
        sqlite3_finalize(post);
    }

    int prepare() {
        if (post) return SQLITE_OK;
        int rc = sqlite3_prepare_v3(db, "SELECT id FROM search_word WHERE word=?1", -1,
                                    SQLITE_PREPARE_PERSISTENT, &find, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(db, "INSERT INTO search_word (word) VALUES (?1)", -1,
                                    SQLITE_PREPARE_PERSISTENT, &add, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(
                db, "INSERT OR IGNORE INTO search_hour (word_id,hour) VALUES (?1,?2)", -1,
                SQLITE_PREPARE_PERSISTENT, &post, nullptr);
        return rc;
    }

    // The id of `token`, added when `create`; 0 when it is not there.
    int word_id(const std::string& token, bool create, int64_t& id) {
        id = 0;
        sqlite3_bind_text(find, 1, token.data(), static_cast<int>(token.size()), SQLITE_STATIC);
        int rc = sqlite3_step(find);
        if (rc == SQLITE_ROW) id = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
        if (id != 0 || !create) return SQLITE_OK;
        sqlite3_bind_text(add, 1, token.data(), static_cast<int>(token.size()), SQLITE_STATIC);
        rc = sqlite3_step(add);
        sqlite3_reset(add);
        if (rc != SQLITE_DONE) return rc;
        id = sqlite3_last_insert_rowid(db);
        return SQLITE_OK;
    }

    int index_row(int64_t hour, const std::vector<std::string>& tokens) {
        if (int rc = prepare(); rc != SQLITE_OK) return rc;
        for (const std::string& token : tokens) {
            int64_t id = 0;
            if (int rc = word_id(token, true, id); rc != SQLITE_OK) return rc;
            sqlite3_bind_int64(post, 1, id);
            sqlite3_bind_int64(post, 2, hour);
            const int rc = sqlite3_step(post);
            sqlite3_reset(post);
            if (rc != SQLITE_DONE) return rc;
        }
        return SQLITE_OK;
    }
};

namespace {

// search_index_row(start, program, title, place, note): adds the row's tokens.
void search_index_row(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* writer = static_cast<SearchIndex::Writer*>(sqlite3_user_data(context));
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
        sqlite3_result_error(context, "search_index_row needs a start and four texts", -1);
        return;
    }
    const auto tokens = row_tokens(
        {column_text(argv[1]), column_text(argv[2]), column_text(argv[3]), column_text(argv[4])});
    const int64_t saved_rowid = sqlite3_last_insert_rowid(writer->db);
    const int rc = writer->index_row(hour_of(sqlite3_value_int64(argv[0])), tokens);
    // The caller asks for the id of the row it inserted, not of a token.
    sqlite3_set_last_insert_rowid(writer->db, saved_rowid);
    if (rc != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(writer->db), -1);
        sqlite3_result_error_code(context, rc);
        return;
    }
    sqlite3_result_null(context);
}

}  // namespace

SearchIndex::SearchIndex() = default;
SearchIndex::~SearchIndex() = default;

DbResult<void> SearchIndex::attach(Db& db) {
    writer_ = std::make_unique<Writer>();
    writer_->db = db.handle();
    const int rc =
        sqlite3_create_function_v2(db.handle(), "search_index_row", 5, SQLITE_UTF8, writer_.get(),
                                   search_index_row, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db.error_text());
    return db.exec(kOwnTriggersScript);
}

DbResult<bool> SearchIndex::needs_building(Db& db) {
    auto counts = db.select_one(
        "SELECT COUNT(*) FILTER (WHERE name IN ('search_word','search_hour','search_queue',"
        "'search_queue_added','search_queue_changed')), "
        "COUNT(*) FILTER (WHERE name IN ('search_row_added','search_row_changed')) "
        "FROM sqlite_schema",
        [](const Statement& row) -> DbResult<bool> {
            auto ours = row.integer(0);
            auto old = row.integer(1);
            if (!ours) return std::unexpected(std::move(ours.error()));
            if (!old) return std::unexpected(std::move(old.error()));
            return *ours != kIndexObjects || *old != 0;
        });
    return counts;
}

DbResult<void> SearchIndex::create_and_fill(Db& db) {
    // Without its queue's triggers the index may have missed rows, so it is
    // built again from the rows, as when it is missing altogether.
    auto needed = needs_building(db);
    if (!needed) return std::unexpected(std::move(needed.error()));
    if (!*needed) return {};
    if (auto dropped = db.exec(kDropScript); !dropped) return dropped;
    if (auto made = db.exec(kTablesScript); !made) return made;

    // One pass over the stored rows, tokens numbered in memory, then both
    // tables written in key order.
    std::unordered_map<std::string, int64_t> ids;
    std::vector<std::pair<int64_t, int64_t>> postings;
    auto rows = db.prepare("SELECT start,program,title,path_or_url,note FROM activity_sample");
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto read = for_each_row(*rows, [&](int64_t hour, std::vector<std::string>& tokens) {
        for (std::string& token : tokens) {
            const auto [at, added] = ids.try_emplace(std::move(token), ids.size() + 1);
            postings.emplace_back(at->second, hour);
        }
        return DbResult<void>{};
    });
    if (!read) return read;
    std::sort(postings.begin(), postings.end());
    postings.erase(std::unique(postings.begin(), postings.end()), postings.end());

    std::vector<const std::string*> words(ids.size());
    for (const auto& [word, id] : ids) words[static_cast<size_t>(id - 1)] = &word;
    auto add_word = db.prepare("INSERT INTO search_word (id,word) VALUES (?1,?2)");
    if (!add_word) return std::unexpected(std::move(add_word.error()));
    for (size_t i = 0; i < words.size(); ++i) {
        add_word->reset();
        add_word->bind(1, static_cast<int64_t>(i + 1)).bind(2, *words[i]);
        if (auto done = add_word->step(); !done) return std::unexpected(std::move(done.error()));
    }
    auto add_posting = db.prepare("INSERT INTO search_hour (word_id,hour) VALUES (?1,?2)");
    if (!add_posting) return std::unexpected(std::move(add_posting.error()));
    for (const auto& [id, hour] : postings) {
        add_posting->reset();
        add_posting->bind(1, id).bind(2, hour);
        if (auto done = add_posting->step(); !done) return std::unexpected(std::move(done.error()));
    }
    return {};
}

DbResult<SearchIndex::Forgetting> SearchIndex::tokens_of_rows(Db& db, Statement& rows) {
    Forgetting out;
    if (int rc = writer_->prepare(); rc != SQLITE_OK) return std::unexpected(db.error_text());
    auto read = for_each_row(rows, [&](int64_t hour, std::vector<std::string>& tokens) {
        for (const std::string& token : tokens) {
            int64_t id = 0;
            if (writer_->word_id(token, false, id) != SQLITE_OK)
                return DbResult<void>(std::unexpect, db.error_text());
            if (id != 0) out.postings.emplace_back(id, hour);
        }
        return DbResult<void>{};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    std::sort(out.postings.begin(), out.postings.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    out.postings.erase(std::unique(out.postings.begin(), out.postings.end()), out.postings.end());
    return out;
}

DbResult<void> SearchIndex::forget(Db& db, const Forgetting& forgetting) {
    auto remaining = db.prepare(
        "SELECT start,program,title,path_or_url,note FROM activity_sample "
        "WHERE start>=?1 AND start<?2");
    auto drop = db.prepare("DELETE FROM search_hour WHERE word_id=?1 AND hour=?2");
    auto orphan = db.prepare(
        "DELETE FROM search_word WHERE id=?1 "
        "AND NOT EXISTS (SELECT 1 FROM search_hour WHERE word_id=?1)");
    if (!remaining) return std::unexpected(std::move(remaining.error()));
    if (!drop) return std::unexpected(std::move(drop.error()));
    if (!orphan) return std::unexpected(std::move(orphan.error()));
    if (int rc = writer_->prepare(); rc != SQLITE_OK) return std::unexpected(db.error_text());

    // The postings come grouped by hour: each hour's remaining rows are read once.
    std::unordered_set<int64_t> kept;
    std::vector<int64_t> dropped_words;
    for (size_t i = 0; i < forgetting.postings.size();) {
        const int64_t hour = forgetting.postings[i].second;
        kept.clear();
        remaining->reset();
        remaining->bind(1, hour * kSearchBucketSecs).bind(2, (hour + 1) * kSearchBucketSecs);
        auto read = for_each_row(*remaining, [&](int64_t, std::vector<std::string>& tokens) {
            for (const std::string& token : tokens) {
                int64_t id = 0;
                if (writer_->word_id(token, false, id) != SQLITE_OK)
                    return DbResult<void>(std::unexpect, db.error_text());
                kept.insert(id);
            }
            return DbResult<void>{};
        });
        if (!read) return read;
        for (; i < forgetting.postings.size() && forgetting.postings[i].second == hour; ++i) {
            const int64_t word = forgetting.postings[i].first;
            if (kept.contains(word)) continue;
            drop->reset();
            drop->bind(1, word).bind(2, hour);
            if (auto done = drop->step(); !done) return std::unexpected(std::move(done.error()));
            dropped_words.push_back(word);
        }
    }
    std::sort(dropped_words.begin(), dropped_words.end());
    dropped_words.erase(std::unique(dropped_words.begin(), dropped_words.end()),
                        dropped_words.end());
    for (const int64_t word : dropped_words) {
        orphan->reset();
        orphan->bind(1, word);
        if (auto done = orphan->step(); !done) return std::unexpected(std::move(done.error()));
    }
    return {};
}

DbResult<void> SearchIndex::forget_before(Db& db, int64_t t) {
    if (auto dropped = db.execute("DELETE FROM search_hour WHERE hour<?1", hour_of(t)); !dropped)
        return dropped;
    return db.execute(
        "DELETE FROM search_word WHERE NOT EXISTS "
        "(SELECT 1 FROM search_hour WHERE word_id=search_word.id)");
}

DbResult<void> SearchIndex::clear(Db& db) {
    return db.exec("DELETE FROM search_hour; DELETE FROM search_word; DELETE FROM search_queue;");
}

DbResult<bool> SearchIndex::has_queued(Db& db) {
    return db.select_one("SELECT EXISTS (SELECT 1 FROM search_queue)",
                         [](const Statement& row) -> DbResult<bool> {
                             auto any = row.integer(0);
                             if (!any) return std::unexpected(std::move(any.error()));
                             return *any != 0;
                         });
}

DbResult<void> SearchIndex::catch_up(Db& db) {
    if (int rc = writer_->prepare(); rc != SQLITE_OK) return std::unexpected(db.error_text());
    // A queued row deleted since has nothing to add.
    auto rows = db.prepare(
        "SELECT s.start,s.program,s.title,s.path_or_url,s.note FROM search_queue q "
        "JOIN activity_sample s ON s.id=q.id");
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto read = for_each_row(*rows, [&](int64_t hour, std::vector<std::string>& tokens) {
        if (writer_->index_row(hour, tokens) != SQLITE_OK)
            return DbResult<void>(std::unexpect, db.error_text());
        return DbResult<void>{};
    });
    if (!read) return read;
    return db.exec("DELETE FROM search_queue;");
}

DbResult<std::optional<std::vector<int64_t>>> SearchIndex::candidate_hours(
    Db& db, const std::vector<std::string>& words) {
    auto matching = db.prepare("SELECT id FROM search_word WHERE search_word_has(word,?1)");
    auto hours_of = db.prepare("SELECT hour FROM search_hour WHERE word_id=?1");
    if (!matching) return std::unexpected(std::move(matching.error()));
    if (!hours_of) return std::unexpected(std::move(hours_of.error()));

    std::optional<std::vector<int64_t>> candidates;
    for (const std::string& word : words) {
        matching->reset();
        matching->bind(1, word);
        auto ids = read_rows(*matching, [](const Statement& row) { return row.integer(0); });
        if (!ids) return std::unexpected(std::move(ids.error()));
        std::vector<int64_t> hours;
        bool common = false;
        for (const int64_t id : *ids) {
            hours_of->reset();
            hours_of->bind(1, id);
            for (;;) {
                auto more = hours_of->step();
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
                auto hour = hours_of->integer(0);
                if (!hour) return std::unexpected(std::move(hour.error()));
                hours.push_back(*hour);
            }
            if (hours.size() > kMaxCandidatePostings) {
                common = true;
                break;
            }
        }
        if (common) continue;
        std::sort(hours.begin(), hours.end());
        hours.erase(std::unique(hours.begin(), hours.end()), hours.end());
        if (!candidates) {
            candidates = std::move(hours);
        } else {
            std::vector<int64_t> both;
            std::set_intersection(candidates->begin(), candidates->end(), hours.begin(),
                                  hours.end(), std::back_inserter(both));
            candidates = std::move(both);
        }
    }
    if (candidates) std::reverse(candidates->begin(), candidates->end());
    return candidates;
}

}  // namespace tidemark
