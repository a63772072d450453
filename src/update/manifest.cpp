#include "update/manifest.hpp"

#include "base/json.hpp"
#include "base/text.hpp"

namespace tidemark::update {
namespace {

bool digits_at(std::string_view s, size_t pos, size_t n, int& value) {
    if (pos + n > s.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

struct Entry {
    std::string url;
    std::string signature;
};

std::expected<Entry, std::string> read_entry(const nlohmann::json& j, std::string_view where) {
    const std::string place(where);
    if (!j.is_object()) return std::unexpected(place + " is not an object");
    auto url = j.find("url");
    auto sig = j.find("signature");
    if (url == j.end() || !url->is_string()) return std::unexpected(place + " has no \"url\"");
    if (sig == j.end() || !sig->is_string()) {
        return std::unexpected(place + " has no \"signature\"");
    }
    Entry e{url->get<std::string>(), sig->get<std::string>()};
    if (!is_absolute_url(e.url)) return std::unexpected(place + " has an unusable \"url\"");
    return e;
}

}  // namespace

bool is_rfc3339(std::string_view s) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits_at(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits_at(s, 5, 2, month) ||
        s[7] != '-' || !digits_at(s, 8, 2, day)) {
        return false;
    }
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
    if (!digits_at(s, 11, 2, hour) || s[13] != ':' || !digits_at(s, 14, 2, minute) ||
        s[16] != ':' || !digits_at(s, 17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return false;
    }
    size_t i = 19;
    if (s[i] == '.') {
        const size_t first = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == first) return false;
    }
    if (i == s.size()) return false;
    if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size();
    if (s[i] != '+' && s[i] != '-') return false;
    int oh = 0, om = 0;
    return i + 6 == s.size() && digits_at(s, i + 1, 2, oh) && s[i + 3] == ':' &&
           digits_at(s, i + 4, 2, om) && oh <= 23 && om <= 59;
}

bool is_absolute_url(std::string_view s) {
    const size_t colon = s.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    for (char c : s) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    const std::string scheme = ascii_lower(s.substr(0, colon));
    if (scheme != "http" && scheme != "https") return colon + 1 < s.size();
    const auto rest = s.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    const auto host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    const size_t at = host.rfind('@');
    const auto host_port = at == std::string_view::npos ? host : host.substr(at + 1);
    return !host_port.empty() && host_port.front() != ':';
}

std::expected<std::optional<FoundUpdate>, std::string> read_manifest(
    std::string_view text, const SemVer& running, std::span<const std::string_view> keys) {
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object())
        return std::unexpected("the manifest is not a JSON object");
    const nlohmann::json& m = *parsed;

    auto version = m.find("version");
    auto name = m.find("name");
    if (version != m.end() && name != m.end()) {
        return std::unexpected("the manifest has both \"version\" and \"name\"");
    }
    if (version == m.end()) version = name;
    if (version == m.end() || !version->is_string()) {
        return std::unexpected("the manifest has no version text");
    }
    auto offered = parse_semver(without_leading_v(version->get_ref<const std::string&>()));
    if (!offered) return std::unexpected("the manifest's version is not a semantic version");

    FoundUpdate found;
    found.version = to_text(*offered);
    if (auto notes = m.find("notes"); notes != m.end()) {
        if (!notes->is_string()) return std::unexpected("the manifest's \"notes\" is not text");
        found.notes = notes->get<std::string>();
    }
    if (auto date = m.find("pub_date"); date != m.end()) {
        if (!date->is_string() || !is_rfc3339(date->get_ref<const std::string&>())) {
            return std::unexpected("the manifest's \"pub_date\" is not a date and time");
        }
        found.pub_date = date->get<std::string>();
    }

    // Every entry is checked, whichever is used, so a manifest broken for
    // any platform is refused as a whole.
    const auto platforms = m.find("platforms");
    if (platforms != m.end()) {
        if (!platforms->is_object()) {
            return std::unexpected("the manifest's \"platforms\" is not an object");
        }
        for (const auto& [key, value] : platforms->items()) {
            auto entry = read_entry(value, "the platform entry \"" + key + "\"");
            if (!entry) return std::unexpected(entry.error());
        }
    }
    if (compare(*offered, running) <= 0) return std::optional<FoundUpdate>{};

    std::optional<Entry> chosen;
    if (platforms != m.end()) {
        for (std::string_view key : keys) {
            if (auto it = platforms->find(key); it != platforms->end()) {
                chosen = *read_entry(*it, key);
                found.target = std::string(key);
                break;
            }
        }
        if (!chosen) return std::unexpected("the manifest offers nothing for this platform");
    } else {
        auto entry = read_entry(m, "the manifest");
        if (!entry) return std::unexpected(entry.error());
        chosen = *entry;
    }
    found.url = std::move(chosen->url);
    found.signature = std::move(chosen->signature);
    return found;
}

}  // namespace tidemark::update
