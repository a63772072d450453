// The stretch builder: turns one foreground sample after another into
// finished stretches of activity, keeping the stretch being tracked in
// memory. Timeline of one window watched every 5 s:
//
//   samples   10:00:00  :05  :10 ... 10:04:55  10:05:00
//   stretch   [open ............................) written [10:00, 10:05), reopened at 10:05
//
// A stretch ends when the window (program, title, place) changes, when more
// than gap_secs pass between two samples, when input has been idle for
// idle_secs, when a sample is older than the stretch's start or last
// sighting (the clock went back: it ends at that sighting), or when the
// caller ends it; an ended stretch is credited one sampling period past its
// last sample, never past the end time unless the end time is before that
// sample.
//
// Pure functions on a `Tracker` value; no database, no clock, no lock. The
// engine keeps its Tracker under its own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/foreground.hpp"
#include "store/records.hpp"

namespace tidemark {

// The stretch being tracked.
struct OpenSession {
    std::string program;
    std::string title;
    std::optional<std::string> place;  // a location key, or "hint:" and a client id
    int64_t start = 0;                 // start of the part not yet written
    int64_t opened_at = 0;             // when this stretch (or its current chunk) opened
    bool is_private = false;
};

struct TrackingValues {
    int64_t sample_secs = 5;   // sampling period; also the credit past the last sample
    int64_t idle_secs = 180;   // input idle this long means the user is away
    int64_t gap_secs = 20;     // longest time between two samples of one stretch
    int64_t chunk_secs = 300;  // a stretch that goes on is written out in pieces this long
};

struct Tracker {
    TrackingValues values;
    // Programs noted as private, in full Unicode lower case.
    std::vector<std::string> excluded_lower;
    std::optional<OpenSession> open;
    int64_t last_seen = 0;  // time of the last active sample
};

// The program name under which private activity is noted.
inline constexpr std::string_view kPrivateProgram = "Private";

// The place stored for a client hint: "hint:" and the client id.
std::string hint_place(int64_t client_id);

// Feeds one sample (now = sample.time) with its optional client hint; returns
// the stretches to write, in order (at most one).
std::vector<FinishedSession> track_sample(Tracker& tracker, const ForegroundSample& sample,
                                          std::optional<int64_t> hint);

// Ends the open stretch at `now` (none is open afterwards): the finished
// stretch up to min(now, last_seen + sample_secs), or nothing when empty.
std::optional<FinishedSession> end_open_session(Tracker& tracker, int64_t now);

// Writes out the open stretch up to min(now, last_seen + sample_secs) and lets
// it go on from there; only while the stretch was seen within gap_secs.
std::optional<FinishedSession> take_open_piece(Tracker& tracker, int64_t now);

}  // namespace tidemark
