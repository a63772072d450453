#include "commands/clock.hpp"

#include <chrono>

#include "base/time.hpp"
#include "platform/time_zone.hpp"

namespace tidemark {
namespace {

int64_t system_now() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    return secs < 0 ? 0 : static_cast<int64_t>(secs);
}

int64_t system_utc_offset(int64_t t) { return system_time_zone().utc_offset(t); }

}  // namespace

CommandClock system_command_clock() { return {system_now, system_utc_offset}; }

int64_t now_secs(const CommandClock& clock) {
    int64_t t = clock.now();
    return t < 0 ? 0 : t;
}

int64_t refresh_utc_offset(const CommandClock& clock, int64_t t) { return clock.utc_offset(t); }

Today take_today(const CommandClock& clock) {
    Today today;
    today.now = now_secs(clock);
    today.offset = refresh_utc_offset(clock, today.now);
    today.day_start = local_day_start(today.now, today.offset);
    return today;
}

}  // namespace tidemark
