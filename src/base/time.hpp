// Day and time arithmetic on signed Unix seconds.
//
// Every division here rounds toward negative infinity: C++ `/` truncates
// toward zero, which puts instants before 1970 (or before a negative offset)
// into the wrong day. All functions are pure and safe from any thread.
#pragma once

#include <cstdint>

namespace tidemark {

inline constexpr int64_t kSecondsPerDay = 86400;

// Floor division and the matching non-negative remainder. Requires b > 0.
constexpr int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// The local midnight that starts the day holding `t`, for a local offset in
// seconds east of UTC: floor((t + offset) / 86400) * 86400 - offset.
constexpr int64_t local_day_start(int64_t t, int64_t offset) {
    return floor_div(t + offset, kSecondsPerDay) * kSecondsPerDay - offset;
}

// Local day number (days since 1970-01-01 in local time) of `t`.
constexpr int64_t local_day_number(int64_t t, int64_t offset) {
    return floor_div(t + offset, kSecondsPerDay);
}

// Weekday of `t` in local time, 0 = Monday .. 6 = Sunday (1970-01-01 was a Thursday).
constexpr int64_t local_weekday(int64_t t, int64_t offset) {
    return floor_mod(local_day_number(t, offset) + 3, 7);
}

// Minute of the local day of `t`, 0..1439.
constexpr int64_t local_minute_of_day(int64_t t, int64_t offset) {
    return floor_mod(t + offset, kSecondsPerDay) / 60;
}

// a + b, or nothing when the sum leaves the signed 64-bit range.
constexpr bool checked_add(int64_t a, int64_t b, int64_t& out) {
    return !__builtin_add_overflow(a, b, &out);
}

// a + b clamped to the signed 64-bit range.
constexpr int64_t saturating_add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// to - from clamped to the signed 64-bit range: stored times are whatever
// the database holds, and no sum or difference of them may overflow.
constexpr int64_t secs_between(int64_t from, int64_t to) {
    int64_t diff = 0;
    if (__builtin_sub_overflow(to, from, &diff)) return to < from ? INT64_MIN : INT64_MAX;
    return diff;
}

// a * b clamped to the signed 64-bit range.
constexpr int64_t saturating_mul(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return ((a < 0) != (b < 0)) ? INT64_MIN : INT64_MAX;
}

}  // namespace tidemark
