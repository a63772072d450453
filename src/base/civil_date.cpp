#include "base/civil_date.hpp"

#include <cstdio>

namespace tidemark {

std::string date_text(const CivilDate& date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                  date.month, date.day);
    return buf;
}

std::string day_date_text(int64_t day_start, int64_t offset) {
    const int64_t noon = saturating_add(saturating_add(day_start, offset), kSecondsPerDay / 2);
    return date_text(civil_from_days(floor_div(noon, kSecondsPerDay)));
}

}  // namespace tidemark
