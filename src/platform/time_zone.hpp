// The local time zone: the UTC offset in force at a given instant.
//
// Only the tick loop, the commands and the shell ask it; the engine is always
// handed the offset (or the local midnight) instead. Implementations are safe
// to call from any thread.
#pragma once

#include <cstdint>

namespace tidemark {

class TimeZone {
  public:
    virtual ~TimeZone() = default;
    // Seconds east of UTC in force at Unix time `t` (daylight time included).
    virtual int64_t utc_offset(int64_t t) const = 0;
};

// The system's own time zone.
const TimeZone& system_time_zone();

}  // namespace tidemark
