// Search over stored activity by words.
#include "store/search.hpp"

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

bool joins(const SearchHit& hit, const SearchHit& row) {
    return row.program == hit.program && row.title == hit.title && row.place == hit.place &&
           row.client_id == hit.client_id && row.end >= hit.start - kMergeGapSecs;
}

}  // namespace

std::vector<std::string> search_words(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string_view piece : split_white(text)) {
        if (words.size() == kMaxSearchWords) break;
        words.push_back(to_lower_full(piece));
    }
    return words;
}

std::string escape_like(std::string_view word) {
    std::string pattern = "%";
    for (const char c : word) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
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

DbResult<std::vector<SearchHit>> Store::search_samples(std::string_view text, int64_t limit) {
    const std::vector<std::string> words = search_words(text);
    if (words.empty()) return std::vector<SearchHit>{};
    const int64_t hits_wanted = std::max<int64_t>(limit, 1);
    const int64_t rows_read = hits_wanted > std::numeric_limits<int64_t>::max() / kRowsPerHit
                                  ? std::numeric_limits<int64_t>::max()
                                  : hits_wanted * kRowsPerHit;

    // The statement's text depends only on how many words there are; the
    // words themselves and the row limit are bound.
    std::string sql =
        "SELECT start,end,program,title,path_or_url,client_id,note FROM activity_sample "
        "WHERE deleted_at IS NULL AND private=0";
    for (size_t i = 1; i <= words.size(); ++i) {
        sql += " AND (lower(program||' '||title||' '||ifnull(path_or_url,'')||' '||ifnull(note,'')) LIKE ?";
        sql += std::to_string(i);
        sql += " ESCAPE '\\')";
    }
    sql += " ORDER BY start DESC LIMIT ?" + std::to_string(words.size() + 1);

    auto stmt = db_.prepare(sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    for (size_t i = 0; i < words.size(); ++i) stmt->bind(static_cast<int>(i + 1), escape_like(words[i]));
    stmt->bind(static_cast<int>(words.size() + 1), rows_read);

    std::vector<SearchHit> hits;
    while (static_cast<int64_t>(hits.size()) < hits_wanted) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        FirstError take;
        SearchHit row;
        row.start = take(stmt->integer(0));
        row.end = take(stmt->integer(1));
        row.program = take(stmt->text(2));
        row.title = take(stmt->text(3));
        row.place = take(stmt->opt_text(4));
        row.client_id = take(stmt->opt_integer(5));
        row.note = take(stmt->opt_text(6));
        auto read = take.result(std::move(row));
        if (!read) return std::unexpected(std::move(read.error()));
        if (!hits.empty() && joins(hits.back(), *read)) {
            hits.back().start = std::min(hits.back().start, read->start);
        } else {
            hits.push_back(std::move(*read));
        }
    }
    return hits;
}

}  // namespace tidemark
