#include <algorithm>

#include "base/text.hpp"
#include "base/time.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"

namespace tidemark {

Engine::Engine(Store store, std::vector<std::string> excluded_programs, TrackingValues values,
               TokenProtection& protection)
    : state_{.excluded_programs = std::move(excluded_programs),
             .tracker = {},
             .store = std::move(store),
             .last_purge = 0,
             .sign_in_required = false,
             .unwritten = {},
             .protection = &protection} {
    state_.tracker.values = values;
    for (const auto& program : state_.excluded_programs) {
        state_.tracker.excluded_lower.push_back(to_lower_full(program));
    }
}

void Engine::set_sign_in_required(bool required) {
    std::lock_guard lock(mutex_);
    state_.sign_in_required = required;
}

EngineResult<void> Engine::accept_consent(int64_t now) {
    std::lock_guard lock(mutex_);
    return state_.store.record_consent(kConsentVersion, now);
}

namespace {

EngineResult<DayStatus> day_status(EngineState& state, int64_t now, int64_t day_start) {
    DayStatus status;
    auto ok = consented(state);
    if (!ok) return std::unexpected(ok.error());
    status.consented = *ok;
    if (state.sign_in_required) {
        auto session = load_session(state);
        if (!session) return std::unexpected(session.error());
        status.needs_sign_in = !session->has_value();
    }
    auto pause = read_pause(state, now);
    if (!pause) return std::unexpected(pause.error());
    auto noted =
        state.store.tracked_seconds_between(day_start, saturating_add(day_start, kSecondsPerDay));
    if (!noted) return std::unexpected(noted.error());
    status.noted_secs_today = *noted;
    status.running = status.consented && !status.needs_sign_in && !pause->paused;
    if (pause->paused) status.paused_until = pause->until;
    return status;
}

}  // namespace

EngineResult<DayStatus> Engine::status(int64_t now, int64_t day_start) {
    std::lock_guard lock(mutex_);
    // One read transaction: a consistent view, and the file is checked once
    // instead of once per statement. It never waits for a writer.
    auto status = state_.store.read_transaction([&] { return day_status(state_, now, day_start); });
    if (!state_.store.db().damage_seen()) {
        if (status && !status->problem) status->problem = state_.protection->refused_key();
        return status;
    }
    // A damaged file is said, not hidden behind a failed read: the window
    // and the tray show the sentence, and tracking goes on trying.
    DayStatus shown;
    if (status) {
        shown = std::move(*status);
    } else {
        shown.consented = true;
    }
    shown.problem = std::string(kDamagedDatabase);
    return shown;
}

}  // namespace tidemark
