#include "online/time_text.hpp"

#include <cstdio>

#include "base/civil_date.hpp"
#include "base/time.hpp"

namespace tidemark {
std::string format_utc_iso(int64_t secs) {
    const int64_t days = floor_div(secs, kSecondsPerDay);
    const int64_t sod = floor_mod(secs, kSecondsPerDay);
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02dZ", static_cast<int>(sod / 3600),
                  static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
    return date_text(civil_from_days(days)) + buf;
}

std::string minute_text(int64_t minute) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(minute / 60),
                  static_cast<long long>(minute % 60));
    return buf;
}

}  // namespace tidemark
