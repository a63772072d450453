// The records the store reads and writes.
//
// Plain values: each is a row (or the part of a row a caller needs) in the
// form the rest of the program works with. Times are signed Unix seconds;
// optional columns are std::optional. Safe to copy between threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"

namespace tidemark {

// A stretch of activity ready to be stored: [start, end) of one program,
// window title and place.
struct FinishedSession {
    std::string program;
    std::string title;
    std::optional<std::string> place;
    int64_t start = 0;
    int64_t end = 0;
    bool is_private = false;
};

// One live stretch of activity as stored.
struct ActivitySample {
    int64_t id = 0;
    int64_t start = 0;
    int64_t end = 0;
    std::string program;
    std::string title;
    // The place: a location key, or "hint:" and a client id.
    std::optional<std::string> path_or_url;
    bool is_private = false;
    std::optional<int64_t> client_id;
    bool confirmed = false;
    std::optional<std::string> project_id;
    std::optional<std::string> note;
    std::optional<std::string> activity_type;
};

// A stretch of activity in the recycle bin.
struct DeletedSample : ActivitySample {
    int64_t deleted_at = 0;
};

// What time added by hand did: seconds newly given to the client (rows
// without a client and filled gaps) and seconds left with the client they had.
struct FillResult {
    int64_t assigned_secs = 0;
    int64_t kept_secs = 0;
};

// A job of one of the business's clients.
struct Project {
    std::string id;
    std::string title;
};

// A client as the program uses it: a local client, one of the business's
// clients (remote), or a non-billable pseudo-client (non_billable holds its
// kind key and name its label).
struct Client {
    int64_t id = 0;
    std::string name;
    bool remote = false;
    std::optional<std::string> non_billable;
    std::vector<Project> projects;
    bool fallback_is_general = false;
    std::optional<std::string> remote_id;
    std::optional<std::string> org_id;
};

// A client of the business as its server sends it.
struct ServerClient {
    std::string id;
    std::string name;
    std::vector<Project> projects;
    bool fallback_is_general = false;
};

// One kind of non-billable time: the key stored in `client.non_billable`
// and the label shown for it.
struct NonBillableKind {
    std::string_view key;
    std::string_view label;
};

// The five kinds, in the order their pseudo-clients are seeded.
inline constexpr std::array<NonBillableKind, 5> non_billable_kinds{{
    {"admin", "Admin"},
    {"meetings", "Meetings"},
    {"break", "Lunch / break"},
    {"leave", "Leave"},
    {"other", "Other"},
}};

// The kind whose key equals `key` byte for byte, or nothing.
std::optional<NonBillableKind> find_non_billable_kind(std::string_view key);

// The send state of one local day (the day itself is the caller's key).
struct DaySync {
    std::string key;
    std::string hash;
    std::optional<std::string> sent_hash;
    std::optional<int64_t> sent_at;
    std::optional<std::string> error;
    bool error_permanent = false;
};

// One request sending a day: the day's midnight and the key and payload hash
// it went out with.
struct DayAttempt {
    int64_t day = 0;
    std::string key;
    std::string hash;
};

struct ProgramIcon {
    std::string program;
    Blob png;
};

struct ProgramName {
    std::string program;
    std::string label;
};

// One search result: one or more neighbouring rows of the same window.
struct SearchHit {
    int64_t start = 0;  // the earliest start among its rows
    int64_t end = 0;    // the end of its latest-starting row
    std::string program;
    std::string title;
    std::optional<std::string> place;
    std::optional<int64_t> client_id;
    std::optional<std::string> note;
};

}  // namespace tidemark
