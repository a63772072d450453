// Search over stored activity by words.
//
// A row matches when every word occurs in its program, title, place and note
// joined by single spaces, letters compared without case: the typed words
// and the stored text are both lower-cased by the full Unicode mapping, so
// any letter case of a stored word finds it. Rows come newest first; neighbouring rows of one
// window merge into one hit.
//
// The word index (search_index.hpp) names the hours whose rows may hold every
// word; only those are read, newest first. When every word is too common for
// the index to narrow the search, the rows are read newest first along the
// index on start; that costs one table lookup per row, so only the newest
// rows are read that way, and if they do not give enough matches the older
// rows are scanned in table order, which is several times cheaper per row,
// and only their matches are sorted and read.
#include "store/search.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "base/text.hpp"
#include "store/store.hpp"

namespace tidemark {

namespace {

// Rows read per hit asked for: enough for neighbouring rows of one window to
// merge, without reading the whole table for a common word.
constexpr int64_t kRowsPerHit = 20;
// Rows of one window separated by at most this gap join one hit.
constexpr int64_t kMergeGapSecs = 60;
// How many of the newest rows are read along the index before the older
// ones are scanned in table order.
constexpr int64_t kIndexedRows = 20000;

constexpr const char* kHitColumns = "start,end,program,title,path_or_url,client_id,note";

std::string_view value_text(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
}

bool ascii_equal_folded(char stored, char wanted) {
    return stored == wanted || (wanted >= 'a' && wanted <= 'z' && stored == wanted - 'a' + 'A');
}

// Whether `word` (lower-cased) occurs in `text`, ASCII letters of the text
// compared without case and every other byte exactly. Most rows hold no
// word at all, so the scan for the first byte is kept to one test per byte:
// setting bit 0x20 maps exactly 'A'-'Z' onto 'a'-'z' among the bytes that
// can equal a lower-case letter after it.
bool contains_folded(std::string_view text, std::string_view word) {
    if (word.empty()) return true;
    if (word.size() > text.size()) return false;
    const char first = word[0];
    const bool letter = first >= 'a' && first <= 'z';
    const size_t last = text.size() - word.size();
    for (size_t i = 0; i <= last; ++i) {
        const char c = text[i];
        if (letter ? static_cast<char>(c | 0x20) != first : c != first) continue;
        size_t k = 1;
        while (k < word.size() && ascii_equal_folded(text[i + k], word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// `text` as the search compares it: lower-cased by the full mapping. Text
// all in ASCII comes back as it is (contains_folded folds its letters as it
// goes, which is the same); other text is lower-cased into `buffer`.
std::string_view folded(std::string_view text, std::string& buffer) {
    const bool ascii =
        std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return text;
    to_lower_full_into(buffer, text);
    return buffer;
}

// activity_text_has_all(program, title, place, note, word1, ..., wordN):
// 1 when every word occurs in the four texts joined by single spaces (a NULL
// place or note counts as empty), the texts lower-cased by the full mapping
// as the words are: the answer of N clauses `LIKE '%word%'` over the joined,
// lower-cased text with the word's "%", "_" and "\" taken literally, for a
// fraction of the work. A word holds no space, so it occurs in the joined
// text exactly when it occurs in one of the four; the words come lower-cased
// from search_words.
void activity_text_has_all(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 4 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // Each row's texts are folded once, whatever the number of words.
    thread_local std::string buffers[4];
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) fields[i] = folded(value_text(argv[i]), buffers[i]);
    for (int i = 4; i < argc; ++i) {
        const std::string_view word = value_text(argv[i]);
        bool found = false;
        for (const std::string_view field : fields) {
            if (contains_folded(field, word)) {
                found = true;
                break;
            }
        }
        if (!found) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

// search_word_has(token, word): 1 when the word occurs in the token, compared
// as the search compares a row's texts.
void search_word_has(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    thread_local std::string buffer;
    const std::string_view token = folded(value_text(argv[0]), buffer);
    sqlite3_result_int(context, contains_folded(token, value_text(argv[1])) ? 1 : 0);
}

// The match clause for `count` words bound from ?`first` on.
std::string match_clause(size_t count, int first) {
    std::string clause = "activity_text_has_all(program,title,path_or_url,note";
    for (size_t i = 0; i < count; ++i) clause += ",?" + std::to_string(first + static_cast<int>(i));
    return clause + ")";
}

DbResult<SearchHit> read_hit(const Statement& row) {
    FirstError take;
    SearchHit hit;
    hit.start = take(row.integer(0));
    hit.end = take(row.integer(1));
    hit.program = take(row.text(2));
    hit.title = take(row.text(3));
    hit.place = take(row.opt_text(4));
    hit.client_id = take(row.opt_integer(5));
    hit.note = take(row.opt_text(6));
    return take.result(std::move(hit));
}

// Merges rows arriving newest first into hits, and says when there are enough.
class HitMerger {
  public:
    explicit HitMerger(int64_t wanted) : wanted_(wanted) {}

    // Adds one row; false once the list holds the hits wanted.
    bool add(SearchHit row) {
        if (!hits_.empty() && joins(hits_.back(), row)) {
            hits_.back().start = std::min(hits_.back().start, row.start);
        } else {
            hits_.push_back(std::move(row));
        }
        return !full();
    }
    bool full() const { return static_cast<int64_t>(hits_.size()) >= wanted_; }
    std::vector<SearchHit> take() { return std::move(hits_); }

  private:
    static bool joins(const SearchHit& hit, const SearchHit& row) {
        return row.program == hit.program && row.title == hit.title && row.place == hit.place &&
               row.client_id == hit.client_id && row.end >= hit.start - kMergeGapSecs;
    }
    int64_t wanted_;
    std::vector<SearchHit> hits_;
};

}  // namespace

DbResult<void> register_search_function(Db& db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db.handle(), "activity_text_has_all", -1, flags, nullptr,
                                        activity_text_has_all, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db.handle(), "search_word_has", 2, flags, nullptr,
                                        search_word_has, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(db.error_text());
    return {};
}

std::vector<std::string> search_words(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string_view piece : split_white(text)) {
        if (words.size() == kMaxSearchWords) break;
        words.push_back(to_lower_full(piece));
    }
    return words;
}

void write_search_hit(JsonWriter& out, const SearchHit& hit) {
    out.begin_object()
        .field("start", hit.start)
        .field("end", hit.end)
        .field("program", hit.program)
        .field("title", hit.title)
        .field("place", hit.place)
        .field("clientId", hit.client_id)
        .field("note", hit.note)
        .end_object();
}

bool Store::search_index_current() {
    auto queued = SearchIndex::has_queued(db_);
    if (!queued) return false;
    if (!*queued) return true;
    return transaction([&] { return search_index_->catch_up(db_); }).has_value();
}

DbResult<std::vector<SearchHit>> Store::search_samples(std::string_view text, int64_t limit) {
    const std::vector<std::string> words = search_words(text);
    if (words.empty()) return std::vector<SearchHit>{};
    const int64_t wanted = std::max<int64_t>(limit, 1);
    const int64_t max_rows = wanted > std::numeric_limits<int64_t>::max() / kRowsPerHit
                                 ? std::numeric_limits<int64_t>::max()
                                 : wanted * kRowsPerHit;
    // The statements' texts depend only on how many words there are; the
    // words, the bounds and the row limits are bound.
    const auto bind_words = [&](Statement& stmt, int first) {
        for (size_t i = 0; i < words.size(); ++i) stmt.bind(first + static_cast<int>(i), words[i]);
    };

    HitMerger hits(wanted);
    int64_t rows_read = 0;
    auto hours = search_index_current()
                     ? search_index_->candidate_hours(db_, words)
                     : DbResult<std::optional<std::vector<int64_t>>>(std::nullopt);
    if (!hours) return std::unexpected(std::move(hours.error()));
    if (*hours) {
        auto in_hour = db_.prepare(
            std::string("SELECT ") + kHitColumns +
            " FROM activity_sample WHERE start>=?1 AND start<?2 AND deleted_at IS NULL AND "
            "private=0 AND " +
            match_clause(words.size(), 4) + " ORDER BY start DESC LIMIT ?3");
        if (!in_hour) return std::unexpected(std::move(in_hour.error()));
        bind_words(*in_hour, 4);
        for (const int64_t hour : **hours) {
            in_hour->reset();
            in_hour->bind(1, hour * kSearchBucketSecs)
                .bind(2, (hour + 1) * kSearchBucketSecs)
                .bind(3, max_rows - rows_read);
            for (;;) {
                auto more = in_hour->step();
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
                auto row = read_hit(*in_hour);
                if (!row) return std::unexpected(std::move(row.error()));
                ++rows_read;
                if (!hits.add(std::move(*row)) || rows_read >= max_rows) return hits.take();
            }
        }
        return hits.take();
    }

    // The start that divides the newest rows from the older ones; none when
    // the table is small enough to read along the index throughout.
    auto divide = db_.select_opt(
        "SELECT start FROM activity_sample ORDER BY start DESC LIMIT 1 OFFSET ?1",
        [](const Statement& row) { return row.integer(0); }, kIndexedRows);
    if (!divide) return std::unexpected(std::move(divide.error()));
    const int64_t newest_from = divide->value_or(std::numeric_limits<int64_t>::min());

    auto newest = db_.prepare(
        std::string("SELECT ") + kHitColumns +
        " FROM activity_sample WHERE start>=?1 AND deleted_at IS NULL AND private=0 AND " +
        match_clause(words.size(), 3) + " ORDER BY start DESC LIMIT ?2");
    if (!newest) return std::unexpected(std::move(newest.error()));
    newest->bind(1, newest_from).bind(2, max_rows);
    bind_words(*newest, 3);
    for (;;) {
        auto more = newest->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto row = read_hit(*newest);
        if (!row) return std::unexpected(std::move(row.error()));
        ++rows_read;
        if (!hits.add(std::move(*row))) return hits.take();
    }
    if (!divide->has_value() || rows_read >= max_rows) return hits.take();

    // The older rows: "+start" keeps the scan in table order; only the ids of
    // the matches travel through the sort, and their rows are read after it.
    auto older = db_.prepare(
        "SELECT id FROM activity_sample WHERE +start<?1 AND deleted_at IS NULL AND private=0 AND " +
        match_clause(words.size(), 3) + " ORDER BY +start DESC LIMIT ?2");
    if (!older) return std::unexpected(std::move(older.error()));
    older->bind(1, newest_from).bind(2, max_rows - rows_read);
    bind_words(*older, 3);
    auto ids = read_rows(*older, [](const Statement& row) { return row.integer(0); });
    if (!ids) return std::unexpected(std::move(ids.error()));

    auto by_id =
        db_.prepare(std::string("SELECT ") + kHitColumns + " FROM activity_sample WHERE id=?1");
    if (!by_id) return std::unexpected(std::move(by_id.error()));
    for (const int64_t id : *ids) {
        by_id->reset();
        by_id->bind(1, id);
        auto row = read_one_row(*by_id, read_hit);
        if (!row) return std::unexpected(std::move(row.error()));
        if (!hits.add(std::move(*row))) break;
    }
    return hits.take();
}

}  // namespace tidemark
