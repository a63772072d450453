// Stored stretches of activity: writing, reading, range edits, the recycle
// bin and purges.
//
// A range [from, to) holds the rows whose start lies in it; the end is never
// compared. Edits that must cover a range exactly first cut the rows that
// cross its edges, so that their outside parts stay as they were.
#include "base/text.hpp"
#include "base/time.hpp"
#include "store/store.hpp"

namespace tidemark {

namespace {

constexpr const char* kSampleColumns =
    "id,start,end,program,title,path_or_url,private,client_id,confirmed,project_id,note,"
    "activity_type";

void read_sample_into(const Statement& row, FirstError& take, ActivitySample& s) {
    s.id = take(row.integer(0));
    s.start = take(row.integer(1));
    s.end = take(row.integer(2));
    s.program = take(row.text(3));
    s.title = take(row.text(4));
    s.path_or_url = take(row.opt_text(5));
    s.is_private = take(row.boolean(6));
    s.client_id = take(row.opt_integer(7));
    s.confirmed = take(row.boolean(8));
    s.project_id = take(row.opt_text(9));
    s.note = take(row.opt_text(10));
    s.activity_type = take(row.opt_text(11));
}

DbResult<DeletedSample> read_deleted_sample(const Statement& row) {
    FirstError take;
    DeletedSample sample;
    read_sample_into(row, take, sample);
    sample.deleted_at = take(row.integer(12));
    return take.result(std::move(sample));
}

DbResult<int64_t> read_integer0(const Statement& row) { return row.integer(0); }

// A user's text as stored: trimmed of white space, and absent when nothing is left.
std::optional<std::string> trimmed_or_null(std::string_view text) {
    const std::string_view trimmed = trim_white(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

DbResult<void> Store::insert_sample(const FinishedSession& session) {
    return db_.execute(
        "INSERT INTO activity_sample (start,end,program,title,path_or_url,private) "
        "VALUES (?1,?2,?3,?4,?5,?6)",
        session.start, session.end, session.program, session.title, session.place,
        session.is_private ? 1 : 0);
}

// A day holds a few thousand rows: counting them first through the index
// (the deleted ones too, an upper bound) lets the list be made once at its
// size instead of grown and moved a dozen times. Each row is read straight
// into its place in the list.
DbResult<std::vector<ActivitySample>> Store::samples_between(int64_t from, int64_t to) {
    auto count = db_.select_one("SELECT count(*) FROM activity_sample WHERE start>=?1 AND start<?2",
                                read_integer0, from, to);
    if (!count) return std::unexpected(std::move(count.error()));
    auto stmt = db_.query(std::string("SELECT ") + kSampleColumns +
                              " FROM activity_sample WHERE start>=?1 AND start<?2 AND "
                              "deleted_at IS NULL ORDER BY start",
                          from, to);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    std::vector<ActivitySample> rows;
    rows.reserve(static_cast<size_t>(*count));
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return rows;
        FirstError take;
        read_sample_into(*stmt, take, rows.emplace_back());
        if (auto read = take.result(); !read) return std::unexpected(std::move(read.error()));
    }
}

DbResult<std::vector<DeletedSample>> Store::deleted_samples() {
    return db_.select_rows(std::string("SELECT ") + kSampleColumns +
                               ",deleted_at FROM activity_sample WHERE deleted_at IS NOT NULL "
                               "ORDER BY start",
                           read_deleted_sample);
}

// Every row with t strictly inside is cut, not just the first one found:
// rows may overlap (time filled by hand over a row in the recycle bin), and
// an uncut one would still reach across the edge of the range being edited.
// No index bounds how long a row may be, so the rows are found through the
// index on their end ("+start" keeps the planner off the start index): an
// edit of a recent day then looks only at the few rows that end after it.
DbResult<void> Store::split_sample_at(int64_t t) { return split_sample_at(t, INT64_MIN); }

DbResult<void> Store::split_sample_at(int64_t t, int64_t earliest_start) {
    return transaction([&]() -> DbResult<void> {
        // Without a bound the rows ending after t are the fewer to look at
        // (edits are mostly recent); with one, those starting in [bound, t).
        auto ids =
            earliest_start == INT64_MIN
                ? db_.select_rows("SELECT id FROM activity_sample WHERE +start<?1 AND end>?1",
                                  read_integer0, t)
                : db_.select_rows(
                      "SELECT id FROM activity_sample WHERE start>=?2 AND start<?1 "
                      "AND end>?1",
                      read_integer0, t, earliest_start);
        if (!ids) return std::unexpected(std::move(ids.error()));
        for (const int64_t id : *ids) {
            auto copied = db_.execute(
                "INSERT INTO activity_sample "
                "(start,end,program,title,path_or_url,private,client_id,"
                "confirmed,project_id,note,activity_type,deleted_at) "
                "SELECT "
                "?2,end,program,title,path_or_url,private,client_id,confirmed,project_id,note,"
                "activity_type,deleted_at FROM activity_sample WHERE id=?1",
                id, t);
            if (!copied) return copied;
            auto shortened = db_.execute("UPDATE activity_sample SET end=?2 WHERE id=?1", id, t);
            if (!shortened) return shortened;
        }
        return {};
    });
}

// After this the rows that start in [from, to) cover exactly its time.
DbResult<void> Store::split_range_edges(int64_t from, int64_t to) {
    if (auto cut = split_sample_at(from); !cut) return cut;
    return split_sample_at(to);
}

DbResult<int64_t> Store::assign_range(int64_t from, int64_t to, std::optional<int64_t> client_id,
                                      const std::optional<std::string>& project_id) {
    return transaction([&]() -> DbResult<int64_t> {
        if (auto cut = split_range_edges(from, to); !cut) {
            return std::unexpected(std::move(cut.error()));
        }
        return db_.run(
            "UPDATE activity_sample SET client_id=?3, project_id=?4, confirmed=0 "
            "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL",
            from, to, client_id, project_id);
    });
}

DbResult<int64_t> Store::soft_delete_range(int64_t from, int64_t to, int64_t deleted_at) {
    return transaction([&]() -> DbResult<int64_t> {
        if (auto cut = split_range_edges(from, to); !cut) {
            return std::unexpected(std::move(cut.error()));
        }
        return db_.run(
            "UPDATE activity_sample SET deleted_at=?3 "
            "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL AND confirmed=0",
            from, to, deleted_at);
    });
}

DbResult<FillResult> Store::assign_range_with_fill(int64_t from, int64_t to, int64_t client_id,
                                                   const std::optional<std::string>& project_id,
                                                   std::string_view note,
                                                   std::string_view activity_type,
                                                   std::string_view program,
                                                   std::string_view title) {
    return transaction([&]() -> DbResult<FillResult> {
        if (auto cut = split_range_edges(from, to); !cut) {
            return std::unexpected(std::move(cut.error()));
        }
        const auto stored_note = trimmed_or_null(note);
        const auto stored_type = trimmed_or_null(activity_type);
        auto rows = samples_between(from, to);
        if (!rows) return std::unexpected(std::move(rows.error()));

        FillResult result;
        std::vector<std::pair<int64_t, int64_t>> gaps;
        int64_t cursor = from;
        for (const ActivitySample& row : *rows) {
            const int64_t s = std::max(row.start, from);
            const int64_t e = std::min(row.end, to);
            const int64_t length = std::max<int64_t>(e - s, 0);
            if (cursor < s) gaps.emplace_back(cursor, s);
            cursor = std::max(cursor, e);
            if (row.client_id) {
                result.kept_secs += length;
                continue;
            }
            auto updated = db_.execute(
                "UPDATE activity_sample SET client_id=?2, project_id=?3, confirmed=0, note=?4, "
                "activity_type=?5 WHERE id=?1",
                row.id, client_id, project_id, stored_note, stored_type);
            if (!updated) return std::unexpected(std::move(updated.error()));
            result.assigned_secs += length;
        }
        if (cursor < to) gaps.emplace_back(cursor, to);

        for (const auto& [gap_start, gap_end] : gaps) {
            auto inserted = db_.execute(
                "INSERT INTO activity_sample "
                "(start,end,program,title,path_or_url,private,client_id,"
                "confirmed,project_id,note,activity_type)\n"
                "VALUES (?1,?2,?3,?4,NULL,0,?5,0,?6,?7,?8)",
                gap_start, gap_end, program, title, client_id, project_id, stored_note,
                stored_type);
            if (!inserted) return std::unexpected(std::move(inserted.error()));
            result.assigned_secs += gap_end - gap_start;
        }
        return result;
    });
}

DbResult<int64_t> Store::confirm_range(int64_t from, int64_t to) {
    return db_.run(
        "UPDATE activity_sample SET confirmed=1 "
        "WHERE client_id IS NOT NULL AND start>=?1 AND start<?2 AND deleted_at IS NULL",
        from, to);
}

DbResult<int64_t> Store::set_range_note(int64_t from, int64_t to, std::string_view note,
                                        std::string_view activity_type) {
    return db_.run(
        "UPDATE activity_sample SET note=?3, activity_type=?4 "
        "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL",
        from, to, trimmed_or_null(note), trimmed_or_null(activity_type));
}

DbResult<std::vector<std::pair<int64_t, int64_t>>> Store::live_spans_starting(int64_t from,
                                                                              int64_t to) {
    return db_.select_rows(
        "SELECT start,end FROM activity_sample WHERE start>=?1 AND start<=?2 "
        "AND deleted_at IS NULL ORDER BY start",
        [](const Statement& row) -> DbResult<std::pair<int64_t, int64_t>> {
            FirstError take;
            std::pair<int64_t, int64_t> span{take(row.integer(0)), take(row.integer(1))};
            return take.result(span);
        },
        from, to);
}

DbResult<int64_t> Store::restore_range(int64_t from, int64_t to) {
    return db_.run(
        "UPDATE activity_sample SET deleted_at=NULL "
        "WHERE deleted_at IS NOT NULL AND start>=?1 AND start<?2",
        from, to);
}

template <typename... Args>
DbResult<int64_t> Store::delete_rows_where(std::string_view where, const Args&... args) {
    return transaction([&]() -> DbResult<int64_t> {
        auto rows =
            db_.prepare("SELECT start,program,title,path_or_url,note FROM activity_sample WHERE " +
                        std::string(where));
        if (!rows) return std::unexpected(std::move(rows.error()));
        rows->bind_all(args...);
        auto forgetting = search_index_->tokens_of_rows(db_, *rows);
        if (!forgetting) return std::unexpected(std::move(forgetting.error()));
        auto deleted = db_.run("DELETE FROM activity_sample WHERE " + std::string(where), args...);
        if (!deleted) return deleted;
        if (auto forgot = search_index_->forget(db_, *forgetting); !forgot)
            return std::unexpected(std::move(forgot.error()));
        return deleted;
    });
}

DbResult<int64_t> Store::purge_deleted_samples() {
    return delete_rows_where("deleted_at IS NOT NULL");
}

DbResult<int64_t> Store::delete_range(int64_t from, int64_t to) {
    return delete_rows_where("start>=?1 AND start<?2", from, to);
}

// The retention purge may drop most of a long history at once: the words of
// whole hours before `t` go in one statement, and only the hour that holds
// `t` is looked at row by row.
DbResult<int64_t> Store::delete_samples_before(int64_t t) {
    return transaction([&]() -> DbResult<int64_t> {
        const int64_t hour_start = floor_div(t, kSearchBucketSecs) * kSearchBucketSecs;
        auto deleted = delete_rows_where("start>=?1 AND start<?2", hour_start, t);
        if (!deleted) return deleted;
        auto before = db_.run("DELETE FROM activity_sample WHERE start<?1", hour_start);
        if (!before) return before;
        // The index holds no hour without a row (it follows every write and
        // delete), so when no whole hour went there is nothing to forget,
        // and the hourly purge need not walk the whole index.
        if (*before == 0) return *deleted;
        if (auto forgot = SearchIndex::forget_before(db_, hour_start); !forgot)
            return std::unexpected(std::move(forgot.error()));
        return *deleted + *before;
    });
}

DbResult<int64_t> Store::delete_unconfirmed_samples_of_program(std::string_view program) {
    return delete_rows_where("lower(program)=lower(?1) AND confirmed=0", program);
}

DbResult<int64_t> Store::delete_all_activity() {
    return transaction([&]() -> DbResult<int64_t> {
        if (auto icons = db_.execute("DELETE FROM program_icon"); !icons) {
            return std::unexpected(std::move(icons.error()));
        }
        if (auto names = db_.execute("DELETE FROM program_name"); !names) {
            return std::unexpected(std::move(names.error()));
        }
        if (auto failed = db_.execute("DELETE FROM icon_failure"); !failed) {
            return std::unexpected(std::move(failed.error()));
        }
        if (auto words = SearchIndex::clear(db_); !words) {
            return std::unexpected(std::move(words.error()));
        }
        return db_.run("DELETE FROM activity_sample");
    });
}

DbResult<bool> Store::count_confirmed_in_range(int64_t from, int64_t to) {
    auto count = db_.select_one(
        "SELECT COUNT(*) FROM activity_sample "
        "WHERE confirmed=1 AND deleted_at IS NULL AND start>=?1 AND start<?2",
        read_integer0, from, to);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count > 0;
}

DbResult<int64_t> Store::tracked_seconds_between(int64_t from, int64_t to) {
    const std::optional<ContentMark> mark = content_mark();
    if (mark && tracked_kept_ && tracked_kept_->from == from && tracked_kept_->to == to &&
        tracked_kept_->mark == *mark) {
        return tracked_kept_->secs;
    }
    auto secs = db_.select_one(
        "SELECT COALESCE(SUM(end-start),0) FROM activity_sample "
        "WHERE start>=?1 AND start<?2 AND deleted_at IS NULL",
        read_integer0, from, to);
    if (secs && mark) {
        tracked_kept_ = KeptSum{from, to, *mark, *secs};
    } else {
        tracked_kept_.reset();
    }
    return secs;
}

DbResult<int64_t> Store::unconfirmed_seconds_between(int64_t from, int64_t to) {
    return db_.select_one(
        "SELECT COALESCE(SUM(end-start),0) FROM activity_sample "
        "WHERE confirmed=0 AND start>=?1 AND start<?2 AND deleted_at IS NULL",
        read_integer0, from, to);
}

}  // namespace tidemark
