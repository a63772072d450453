#include "update/semver.hpp"

#include <charconv>
#include <vector>

namespace tidemark::update {
namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<uint64_t> read_number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Dot-separated identifiers; `numeric_rule` refuses numeric ones with
// leading zeros (pre-release), which build metadata allows.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    for (auto part : split_dots(s)) {
        if (!is_identifier(part)) return false;
        if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    }
    return true;
}

// Identifier lists in precedence order: numbers below text, numbers by
// value, text by ASCII, a shorter list below a longer one it begins.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const auto pa = split_dots(a);
    const auto pb = split_dots(b);
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const bool na = is_digits(pa[i]);
        const bool nb = is_digits(pb[i]);
        if (na && nb) {
            // Compare by value without overflow: drop leading zeros, then
            // the longer is greater, then digit by digit.
            auto strip = [](std::string_view s) {
                while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
                return s;
            };
            const auto sa = strip(pa[i]);
            const auto sb = strip(pb[i]);
            if (sa.size() != sb.size()) return sa.size() <=> sb.size();
            if (auto c = sa.compare(sb); c != 0) return c <=> 0;
        } else if (na != nb) {
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = pa[i].compare(pb[i]); c != 0) {
            return c <=> 0;
        }
    }
    return pa.size() <=> pb.size();
}

// An absent part ranks above a present one for pre-release (1.0.0 > 1.0.0-rc)
// and below it for build metadata (1.0.0+1 > 1.0.0).
std::strong_ordering compare_part(std::string_view a, std::string_view b, bool absent_is_greater) {
    if (a.empty() || b.empty()) {
        if (a.empty() && b.empty()) return std::strong_ordering::equal;
        const bool a_greater = a.empty() == absent_is_greater;
        return a_greater ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return compare_identifiers(a, b);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
        const auto build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        const auto pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        v.pre = std::string(pre);
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    auto major = read_number(core[0]);
    auto minor = read_number(core[1]);
    auto patch = read_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::string_view without_leading_v(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

std::string to_text(const SemVer& v) {
    std::string out =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) out += "-" + v.pre;
    if (!v.build.empty()) out += "+" + v.build;
    return out;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (auto c = compare_part(a.pre, b.pre, true); c != 0) return c;
    return compare_part(a.build, b.build, false);
}

}  // namespace tidemark::update
