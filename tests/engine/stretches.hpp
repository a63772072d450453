// Stretches of activity for the block and view tests, written as
//   at(0).secs(600).program("Code").client(3)
// and, for the views, stored as rows of a real database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/rule.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "store/store_fixture.hpp"

namespace tidemark::testing {

// 2024-01-01 00:00 UTC, a Monday.
inline constexpr int64_t kMonday = 1704067200;

struct StretchBuilder {
    ActivitySample s;

    StretchBuilder& secs(int64_t n) {
        s.end = s.start + n;
        return *this;
    }
    StretchBuilder& until(int64_t t) {
        s.end = t;
        return *this;
    }
    StretchBuilder& program(std::string p) {
        s.program = std::move(p);
        return *this;
    }
    StretchBuilder& title(std::string t) {
        s.title = std::move(t);
        return *this;
    }
    StretchBuilder& place(std::string p) {
        s.path_or_url = std::move(p);
        return *this;
    }
    StretchBuilder& hint(int64_t client) { return place("hint:" + std::to_string(client)); }
    StretchBuilder& hidden() {
        s.is_private = true;
        return *this;
    }
    StretchBuilder& client(int64_t c) {
        s.client_id = c;
        return *this;
    }
    StretchBuilder& job(std::string j) {
        s.project_id = std::move(j);
        return *this;
    }
    StretchBuilder& confirmed() {
        s.confirmed = true;
        return *this;
    }
    StretchBuilder& note(std::optional<std::string> n) {
        s.note = std::move(n);
        return *this;
    }
    StretchBuilder& kind(std::optional<std::string> k) {
        s.activity_type = std::move(k);
        return *this;
    }
    operator ActivitySample() const { return s; }
};

// A 60-second stretch of "Code" starting `offset` seconds after kMonday.
inline StretchBuilder at(int64_t offset) {
    StretchBuilder b;
    b.s.start = kMonday + offset;
    b.s.end = b.s.start + 60;
    b.s.program = "Code";
    return b;
}

// Stretches one after another without gaps: (program, seconds) pairs from kMonday.
inline std::vector<ActivitySample> back_to_back(
    const std::vector<std::pair<std::string, int64_t>>& runs, int64_t gap = 0) {
    std::vector<ActivitySample> out;
    int64_t t = 0;
    for (const auto& [program, secs] : runs) {
        out.push_back(at(t).secs(secs).program(program));
        t += secs + gap;
    }
    return out;
}

inline Rule program_rule(int64_t id, std::string program, int64_t client) {
    Rule r;
    r.id = id;
    r.kind = RuleKind::Program;
    r.pattern = std::move(program);
    r.client_id = client;
    return r;
}

// Stores `s` as a row with every column as given (deleted when `deleted_at` is set).
inline void put_row(Store& store, const ActivitySample& s,
                    std::optional<int64_t> deleted_at = std::nullopt) {
    ok(store.db().execute(
        "INSERT INTO activity_sample (start,end,program,title,path_or_url,private,client_id,"
        "confirmed,project_id,note,activity_type,deleted_at) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)",
        s.start, s.end, s.program, s.title, s.path_or_url, s.is_private ? 1 : 0, s.client_id,
        s.confirmed ? 1 : 0, s.project_id, s.note, s.activity_type, deleted_at));
}

}  // namespace tidemark::testing
