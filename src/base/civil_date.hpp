// Calendar dates of day numbers in the proleptic Gregorian calendar.
//
// Day 0 is 1970-01-01; negative days lie before it. Pure and safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/time.hpp"

namespace tidemark {

struct CivilDate {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

// The date of a day number: shifted so that day 0 is 0000-03-01, split into
// 400-year eras of 146097 days, then the year of the era and the March-based
// day of the year (so the leap day falls at the end of the counting year).
constexpr CivilDate civil_from_days(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;                                       // 0..146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
    const int64_t mp = (5 * doy + 2) / 153;  // 0..11, March first
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// The day number of a date, the inverse of civil_from_days. The day is not
// range-checked: one past the month's end counts on into the next month.
constexpr int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floor_div(year, 400);
    const int64_t yoe = year - era * 400;         // 0..399
    const int64_t mp = floor_mod(month + 9, 12);  // March is 0
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "YYYY-MM-DD", the year with at least four digits.
std::string date_text(const CivilDate& date);

// The local date, "YYYY-MM-DD", of the day that starts at the local midnight
// `day_start`. `offset` is the local UTC offset (seconds east) at the time
// of asking, which may differ by a daylight-saving step from the one in
// force at that midnight: the date is taken at the day's noon, which lies
// on the right date under either offset.
std::string day_date_text(int64_t day_start, int64_t offset);

}  // namespace tidemark
