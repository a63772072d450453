#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_int.hpp"
#include "base/time.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"
#include "engine/views.hpp"

namespace tidemark {

namespace {

constexpr std::string_view kWelcomeBack = "welcome_back";
constexpr std::string_view kWelcomeBackLast = "welcome_back_last";
constexpr std::string_view kWelcomeBackPending = "welcome_back_pending";
// An away period is announced while its end, where tracking resumed, lies
// within this many seconds before now (or a tick's worth after it).
constexpr int64_t kAnnounceWithinSecs = 90;
constexpr int64_t kAnnounceAheadSecs = 5;

EngineResult<std::optional<LastAway>> last_away(EngineState& state, int64_t now, int64_t offset) {
    std::optional<OpenStretchMark> open;
    if (state.tracker.open) {
        open = OpenStretchMark{state.tracker.open->start, state.tracker.last_seen,
                               state.tracker.open->is_private};
    }
    return last_away_today(state.store, open, state.tracker.values.gap_secs, now, offset);
}

// Off only when stored as exactly "0".
EngineResult<bool> read_welcome_back_on(Store& store) {
    auto value = store.get_setting(kWelcomeBack);
    if (!value) return std::unexpected(value.error());
    return *value != "0";
}

// The first two comma-separated pieces that read as decimal integers.
std::optional<std::pair<int64_t, int64_t>> parse_pending(std::string_view text) {
    std::vector<int64_t> numbers;
    while (numbers.size() < 2) {
        const size_t comma = text.find(',');
        if (auto n = parse_setting_int(text.substr(0, comma))) numbers.push_back(*n);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (numbers.size() < 2) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

}  // namespace

EngineResult<bool> Engine::welcome_back_on() {
    std::lock_guard lock(mutex_);
    return read_welcome_back_on(state_.store);
}

EngineResult<bool> Engine::set_welcome_back(bool on) {
    std::lock_guard lock(mutex_);
    auto stored = state_.store.set_setting(kWelcomeBack, on ? "1" : "0");
    if (!stored) return std::unexpected(stored.error());
    if (!on) {
        auto forgotten = state_.store.delete_setting(kWelcomeBackPending);
        if (!forgotten) return std::unexpected(forgotten.error());
    }
    return on;
}

EngineResult<void> Engine::dismiss_return() {
    std::lock_guard lock(mutex_);
    return state_.store.delete_setting(kWelcomeBackPending);
}

EngineResult<std::optional<PendingReturn>> Engine::check_welcome_back(int64_t now, int64_t offset) {
    std::lock_guard lock(mutex_);
    auto allowed = may_track(state_);
    if (!allowed) return std::unexpected(allowed.error());
    if (!*allowed) return std::nullopt;
    auto on = read_welcome_back_on(state_.store);
    if (!on) return std::unexpected(on.error());
    if (!*on) return std::nullopt;
    auto pause = read_pause(state_, now);
    if (!pause) return std::unexpected(pause.error());
    if (pause->paused) return std::nullopt;
    // The last away period ends where a stretch starts: unless one that
    // started within the announcing window can follow a gap, there is
    // nothing to say, and the day's rows need not be read on every tick.
    const int64_t window_from = saturating_add(now, -kAnnounceWithinSecs);
    const int64_t window_to = saturating_add(now, kAnnounceAheadSecs);
    const int64_t near_from =
        std::max(local_day_start(now, offset), saturating_add(window_from, -kAwaySecs));
    auto near = state_.store.live_spans_starting(near_from, window_to);
    if (!near) return std::unexpected(near.error());
    const auto& open = state_.tracker.open;
    const std::optional<int64_t> open_start =
        open ? std::optional<int64_t>(open->start) : std::nullopt;
    if (!away_may_end_within(*near, open_start, window_from, window_to)) return std::nullopt;
    auto away = last_away(state_, now, offset);
    if (!away) return std::unexpected(away.error());
    if (!*away) return std::nullopt;
    auto last = read_setting_i64(state_.store, kWelcomeBackLast);
    if (!last) return std::unexpected(last.error());

    const AwayPeriod& period = (*away)->period;
    const bool just_back = saturating_add(now, -kAnnounceWithinSecs) <= period.end &&
                           period.end <= saturating_add(now, kAnnounceAheadSecs);
    if (!just_back || (*last && period.start <= **last)) return std::nullopt;

    auto stored = state_.store.set_setting(kWelcomeBackLast, std::to_string(period.start));
    if (!stored) return std::unexpected(stored.error());
    stored = state_.store.set_setting(
        kWelcomeBackPending, std::to_string(period.start) + "," + std::to_string(period.end));
    if (!stored) return std::unexpected(stored.error());
    return PendingReturn{period.start, period.end, (*away)->before_client_id};
}

EngineResult<std::optional<PendingReturn>> Engine::pending_return(int64_t now, int64_t offset) {
    std::lock_guard lock(mutex_);
    auto text = state_.store.get_setting(kWelcomeBackPending);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    auto pending = parse_pending(**text);
    if (!pending) return std::nullopt;
    auto away = last_away(state_, now, offset);
    if (!away) return std::unexpected(away.error());
    if (!*away) return std::nullopt;
    const AwayPeriod& period = (*away)->period;
    if (period.start != pending->first || period.end != pending->second) return std::nullopt;
    return PendingReturn{period.start, period.end, (*away)->before_client_id};
}

}  // namespace tidemark
