// One-time repairs of stored data, run at start-up before the engine is
// shared with the rest of the program. Each is guarded by a flag in the
// settings table so that it does its work once:
//
// - the reset of program labels (flag `look_rules` = "2") forgets every
//   stored display name and every stored program picture of exactly 1151
//   bytes (a broken picture an older build made); capture makes them again
//   as it meets the programs. Its flag is written last, so a failed reset
//   runs again at the next start.
// - the forgetting of oversized pictures (flag `bounded_icons` = "1") drops
//   every stored program picture that is no PNG of at most 256 pixels a
//   side (older builds stored pictures whole, some of thousands of pixels);
//   capture makes them again, bounded, in the same run.
// - the tidy of short fragments (flag `tidy_fragments` = "1") gives each
//   short unassigned block the client and job of an unconfirmed block beside
//   it. Its flag is written by the caller after it, whatever its outcome.
//
// The tidy works through the history a stretch of days at a time, each step
// short enough to run beside tracking and the window, and remembers how far
// it got (`tidy_fragments_from`), so that a tidy cut short by a quit goes on
// at the next start. It reads only the days that can hold a fragment with a
// neighbour to take a client from: those with unconfirmed time on a client.
//
// Functions over a `Store&`: the caller holds the engine's lock (or owns the
// store alone). Errors are the store's own sentences; the steps done before a
// failure stay done.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blocks.hpp"
#include "store/store.hpp"

namespace tidemark {

inline constexpr std::string_view kLookRulesFlag = "look_rules";
inline constexpr std::string_view kLookRulesDone = "2";
inline constexpr std::string_view kTidyFragmentsFlag = "tidy_fragments";
inline constexpr std::string_view kTidyFragmentsDone = "1";
// Where the tidy goes on from: the start of the first day not yet tidied.
inline constexpr std::string_view kTidyFragmentsFrom = "tidy_fragments_from";
// The length of the broken program pictures the reset forgets.
inline constexpr int64_t kBrokenIconBytes = 1151;

// Forgets every display name and every 1151-byte picture, then writes the
// flag; does nothing when the flag already holds "2".
DbResult<void> reset_program_labels(Store& store);

inline constexpr std::string_view kBoundedIconsFlag = "bounded_icons";
inline constexpr std::string_view kBoundedIconsDone = "1";

// Forgets every stored picture that does not fit the stored bounds, then
// writes the flag; does nothing when the flag already holds "1".
DbResult<void> forget_oversized_icons(Store& store);

// Blocks without a client, unconfirmed, of at most this many seconds are fragments.
inline constexpr int64_t kFragmentMaxSecs = 59;
// A neighbour must lie within this many seconds of the fragment.
inline constexpr int64_t kFragmentReachSecs = 300;

// One fragment and the client and job it takes from its neighbour.
struct FragmentAssignment {
    int64_t from = 0;
    int64_t to = 0;
    int64_t client_id = 0;
    std::optional<std::string> project_id;
    bool operator==(const FragmentAssignment&) const = default;
};

// The fragments among `blocks` (in order of their first stretch) that have a
// neighbour to take a client from: an unconfirmed block with a client within
// 300 s, the block before tried first, then the block after. The blocks are
// taken as given, so a fragment's new client never makes it the neighbour of
// the next fragment.
std::vector<FragmentAssignment> fragment_assignments(std::span<const Block> blocks);

// One step of the tidy: finds the next stretch of days, from where the last
// step ended, that holds unconfirmed time on a client; groups those days
// into blocks with the current rules (cut only where more than 300 s pass
// with nothing noted, so no block or neighbour lies across a cut); gives
// each fragment its neighbour's client and job; and stores how far it got.
// The rules' days and time windows are read at `offset`.
// `done` is set when no such days are left. A failed assignment ends the
// step with its error; those made before it stay.
struct TidyStep {
    int64_t assigned = 0;
    bool done = false;
};
DbResult<TidyStep> tidy_fragments_step(Store& store, int64_t offset);

// Every step in turn until the history is done; returns how many fragments
// were given a client.
DbResult<int64_t> tidy_fragments(Store& store, int64_t offset);

// The stored `tidy_fragments` flag.
DbResult<std::optional<std::string>> tidy_fragments_done(Store& store);
DbResult<void> mark_tidy_fragments_done(Store& store);

}  // namespace tidemark
