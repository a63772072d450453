#include "base/text.hpp"
#include "base/time.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"

namespace tidemark {

namespace {

constexpr int64_t kPurgeEverySecs = 3600;

// Whether a sample may be noted at all: tracking allowed, not paused, and
// its program not on the ignored list (ASCII case ignored).
EngineResult<bool> may_note(EngineState& state, const ForegroundSample& sample) {
    auto allowed = may_track(state);
    if (!allowed || !*allowed) return allowed;
    auto pause = read_pause(state, sample.time);
    if (!pause) return std::unexpected(pause.error());
    if (pause->paused) return false;
    auto ignored = read_ignored_programs(state.store);
    if (!ignored) return std::unexpected(ignored.error());
    for (const auto& program : *ignored) {
        if (ascii_iequal(program, sample.program)) return false;
    }
    return true;
}

// Deletes the stretches older than the retention period, at most hourly. A
// failure leaves last_purge alone so that the next sample tries again.
EngineResult<void> purge_if_due(EngineState& state, int64_t now) {
    if (now - state.last_purge < kPurgeEverySecs) return {};
    auto days = read_retention_days(state.store);
    if (!days) return std::unexpected(days.error());
    // A huge stored period must keep everything, not wrap round and purge.
    const int64_t cutoff = saturating_add(now, -saturating_mul(*days, kSecondsPerDay));
    auto purged = state.store.delete_samples_before(cutoff);
    if (!purged) return std::unexpected(purged.error());
    state.last_purge = now;
    return {};
}

}  // namespace

EngineResult<void> Engine::observe(const ForegroundSample& sample, std::optional<int64_t> hint) {
    std::lock_guard lock(mutex_);
    auto note = may_note(state_, sample);
    if (!note) return std::unexpected(note.error());
    if (!*note) return write_finished(state_, end_open_session(state_.tracker, sample.time));

    auto written = write_finished(state_, track_sample(state_.tracker, sample, hint));
    if (!written) return written;
    return purge_if_due(state_, sample.time);
}

EngineResult<void> Engine::close_open_session(int64_t now) {
    std::lock_guard lock(mutex_);
    return write_finished(state_, end_open_session(state_.tracker, now));
}

EngineResult<void> Engine::flush_open_session(int64_t now) {
    std::lock_guard lock(mutex_);
    auto allowed = may_track(state_);
    if (!allowed) return std::unexpected(allowed.error());
    if (!*allowed) return {};
    auto pause = read_pause(state_, now);
    if (!pause) return std::unexpected(pause.error());
    if (pause->paused) return {};
    return write_finished(state_, take_open_piece(state_.tracker, now));
}

}  // namespace tidemark
