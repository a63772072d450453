#include "online/calendar_times.hpp"

#include <charconv>
#include <string>

#include "base/civil_date.hpp"
#include "base/text.hpp"

namespace tidemark {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A field of the date-time as a decimal integer; a leading "+" or "-" is
// allowed, anything else but digits is not.
std::optional<int64_t> parse_field_int(std::string_view field) {
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty() || !is_digit(field.front())) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return negative ? -value : value;
}

// Two characters of a zone offset: a sign and a digit, or two digits.
std::optional<int64_t> parse_two_digits(char a, char b) {
    if (!is_digit(b)) return std::nullopt;
    if (a == '+') return b - '0';
    if (a == '-') return -(b - '0');
    if (!is_digit(a)) return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

struct Fields {
    int64_t year, month, day, hour, minute, second;
};

// The six fields at their fixed places, or nothing when one is not a number.
std::optional<Fields> read_fields(std::string_view t) {
    constexpr std::pair<size_t, size_t> kPlaces[] = {{0, 4},  {5, 2},  {8, 2},
                                                     {11, 2}, {14, 2}, {17, 2}};
    int64_t values[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        auto v = parse_field_int(t.substr(kPlaces[i].first, kPlaces[i].second));
        if (!v) return std::nullopt;
        values[i] = *v;
    }
    return Fields{values[0], values[1], values[2], values[3], values[4], values[5]};
}

int64_t local_seconds(const Fields& f) {
    return days_from_civil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 +
           f.second;
}

}  // namespace

std::optional<int64_t> parse_graph_datetime(std::string_view text) {
    const std::string_view t = trim_white(text);
    if (t.size() < 19 || t[10] != 'T') return std::nullopt;
    auto fields = read_fields(t);
    if (!fields) return std::nullopt;
    return local_seconds(*fields);
}

std::optional<int64_t> parse_rfc3339(std::string_view text) {
    const std::string_view t = trim_white(text);
    if (t.size() < 20 || t[10] != 'T') return std::nullopt;
    auto fields = read_fields(t);
    if (!fields) return std::nullopt;
    size_t i = 19;
    while (i < t.size() && (is_digit(t[i]) || t[i] == '.')) ++i;
    if (i >= t.size()) return std::nullopt;
    const int64_t local = local_seconds(*fields);
    const char zone = t[i];
    if (zone == 'Z' || zone == 'z') return local;
    if ((zone != '+' && zone != '-') || t.size() - i < 6) return std::nullopt;
    auto hours = parse_two_digits(t[i + 1], t[i + 2]);
    auto minutes = parse_two_digits(t[i + 4], t[i + 5]);
    if (!hours || !minutes) return std::nullopt;
    const int64_t shift = *hours * 3600 + *minutes * 60;
    return zone == '+' ? local - shift : local + shift;
}

}  // namespace tidemark
