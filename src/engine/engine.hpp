// The Engine: the one object through which every thread reaches tracked
// time. It owns the Store, the stretch being tracked and the tracking values
// behind a single mutex.
//
// Locking: every public operation first checks its arguments, then holds the
// mutex for the rest of its body. Nothing inside takes another lock of the
// program, waits for another thread or makes a network request, and no
// operation calls another public one (the mutex is not recursive): they
// share unlocked internals that work on `EngineState`. Results are plain
// values; nothing handed out refers into the state.
//
// Time: callers pass `now` (whole Unix seconds) and, where a local day
// matters, the local midnight or the UTC offset. The engine never reads the
// clock or the time zone.
//
// Errors: every operation returns its result or one sentence: the failing
// Store operation's text, or the operation's own refusal.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/foreground.hpp"
#include "engine/stretch_builder.hpp"
#include "platform/token_protection.hpp"
#include "store/store.hpp"

namespace tidemark {

template <typename T>
using EngineResult = std::expected<T, std::string>;

// The tracking state of one local day, as the tray and the page show it.
struct DayStatus {
    bool consented = false;
    std::optional<int64_t> paused_until;  // only while a pause is in force
    bool running = false;
    int64_t noted_secs_today = 0;
    bool needs_sign_in = false;
    bool operator==(const DayStatus&) const = default;
};

// Everything the engine's mutex guards.
struct EngineState {
    // As given at start-up, never re-read; the tracker holds their lower case.
    std::vector<std::string> excluded_programs;
    Tracker tracker;
    Store store;
    int64_t last_purge = 0;  // time of the last retention purge
    bool sign_in_required = false;
    // Finished stretches whose write failed, oldest first: they are kept and
    // written before anything else at the next write, so no time is lost.
    std::vector<FinishedSession> unwritten;
    TokenProtection* protection = nullptr;
};

class Engine {
public:
    // `excluded_programs` are noted as private for the life of the process.
    // The open stretch starts empty, last_seen and last_purge at 0, sign-in
    // not required. `protection` opens the stored session token and must
    // outlive the Engine.
    Engine(Store store, std::vector<std::string> excluded_programs, TrackingValues values,
           TokenProtection& protection = user_token_protection());

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- State and status ---------------------------------------------
    void set_sign_in_required(bool required);
    // Records consent version 4 accepted at `now`.
    EngineResult<void> accept_consent(int64_t now);
    // The status of the local day that starts at `day_start`.
    EngineResult<DayStatus> status(int64_t now, int64_t day_start);

    // --- Tracking -----------------------------------------------------
    // One tick's sample and the client hint found for it (now = sample.time).
    EngineResult<void> observe(const ForegroundSample& sample, std::optional<int64_t> hint);
    // Ends the open stretch at `now` and writes it; needs no consent.
    EngineResult<void> close_open_session(int64_t now);
    // Writes the open stretch up to `now` and lets it go on, so that a view
    // of today includes the current activity.
    EngineResult<void> flush_open_session(int64_t now);

private:
    std::mutex mutex_;
    EngineState state_;
};

}  // namespace tidemark
