#include "base/time.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"

namespace tidemark {

namespace {

constexpr int64_t kDefaultRemindSecs = 17 * 3600;
constexpr std::string_view kRemindSecs = "remind_secs";
constexpr std::string_view kLastRemindedDay = "last_reminded_day";

int64_t pause_end(PauseLength length, int64_t now, int64_t offset) {
    switch (length) {
        case PauseLength::TenMinutes:
            return saturating_add(now, 600);
        case PauseLength::OneHour:
            return saturating_add(now, 3600);
        case PauseLength::UntilTomorrow:
            break;
    }
    return saturating_add(local_day_start(now, offset), kSecondsPerDay);
}

EngineResult<int64_t> read_remind_secs(Store& store) {
    auto secs = read_setting_i64(store, kRemindSecs);
    if (!secs) return std::unexpected(secs.error());
    return secs->value_or(kDefaultRemindSecs);
}

}  // namespace

EngineResult<int64_t> Engine::pause(PauseLength length, int64_t now, int64_t offset) {
    const int64_t until = pause_end(length, now, offset);
    std::lock_guard lock(mutex_);
    auto stored = state_.store.set_setting(kPausedUntil, std::to_string(until));
    if (!stored) return std::unexpected(stored.error());
    auto written = write_finished(state_, end_open_session(state_.tracker, now));
    if (!written) return std::unexpected(written.error());
    return until;
}

EngineResult<void> Engine::resume() {
    std::lock_guard lock(mutex_);
    return state_.store.delete_setting(kPausedUntil);
}

EngineResult<int64_t> Engine::reminder_secs() {
    std::lock_guard lock(mutex_);
    return read_remind_secs(state_.store);
}

EngineResult<void> Engine::set_reminder_secs(int64_t secs) {
    if (secs < 0 || secs >= kSecondsPerDay)
        return std::unexpected(std::string("Pick a time of day"));
    std::lock_guard lock(mutex_);
    return state_.store.set_setting(kRemindSecs, std::to_string(secs));
}

EngineResult<bool> Engine::reminder_due(int64_t now, int64_t offset) {
    std::lock_guard lock(mutex_);
    // A pause does not hold the reminder back; only tracking being off does.
    auto allowed = may_track(state_);
    if (!allowed || !*allowed) return allowed;
    auto remind = read_remind_secs(state_.store);
    if (!remind) return std::unexpected(remind.error());
    auto last_day = read_setting_i64(state_.store, kLastRemindedDay);
    if (!last_day) return std::unexpected(last_day.error());

    const int64_t day = local_day_number(now, offset);
    const int64_t time_of_day = floor_mod(saturating_add(now, offset), kSecondsPerDay);
    if (time_of_day < *remind || *last_day == day) return false;
    // The day's sum is read only once the time has come, not on every tick.
    const int64_t midnight = local_day_start(now, offset);
    auto unconfirmed = state_.store.unconfirmed_seconds_between(
        midnight, saturating_add(midnight, kSecondsPerDay));
    if (!unconfirmed) return std::unexpected(unconfirmed.error());
    if (*unconfirmed < 1) return false;

    auto stored = state_.store.set_setting(kLastRemindedDay, std::to_string(day));
    if (!stored) return std::unexpected(stored.error());
    return true;
}

}  // namespace tidemark
