// Where the commands read the time and the local UTC offset.
//
// Commands that need "today" read the clock and the offset afresh on every
// call and hand the offset on to the engine with the day. The sources are replaceable so that the
// command harness and the tests can fix both.
//
// A CommandClock is set up once and then only read; its functions must be
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace tidemark {

struct CommandClock {
    // The current time in Unix seconds, 0 before 1970.
    std::function<int64_t()> now;
    // The local UTC offset in force at a time, seconds east of UTC, read
    // from the system.
    std::function<int64_t(int64_t t)> utc_offset;
};

// The system clock and the system's time zone.
CommandClock system_command_clock();

// The moment a command works at: the time, the offset read afresh and the
// local midnight that starts that day.
struct Today {
    int64_t now = 0;
    int64_t offset = 0;
    int64_t day_start = 0;
};

int64_t now_secs(const CommandClock& clock);
// The offset in force at `t`, read afresh.
int64_t refresh_utc_offset(const CommandClock& clock, int64_t t);
Today take_today(const CommandClock& clock);

}  // namespace tidemark
