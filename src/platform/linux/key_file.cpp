#include "platform/linux/key_file.hpp"

#include <cstdlib>

namespace tidemark {
namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (char c = value[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:  // kept for the reader of the value (Exec quoting, list ";")
                out.push_back('\\');
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

KeyFile parse_key_file(std::string_view text) {
    KeyFile file;
    KeyGroup* group = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = trim_blanks(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                group = nullptr;
                continue;
            }
            group = &file[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        size_t eq = line.find('=');
        if (!group || eq == std::string_view::npos) continue;
        std::string_view key = trim_blanks(line.substr(0, eq));
        if (key.empty()) continue;
        group->try_emplace(std::string(key), unescape(trim_blanks(line.substr(eq + 1))));
    }
    return file;
}

std::vector<std::string> locale_keys(std::string_view locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view modifier;
    if (size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    std::string_view lang = locale.substr(0, locale.find('_'));
    std::vector<std::string> keys;
    auto add = [&](std::string_view base, std::string_view mod) {
        std::string k = std::string(base) + std::string(mod);
        if (!base.empty() && (keys.empty() || keys.back() != k)) keys.push_back(std::move(k));
    };
    if (!modifier.empty()) add(locale, modifier);
    add(locale, {});
    if (!modifier.empty() && lang != locale) add(lang, modifier);
    if (lang != locale) add(lang, {});
    return keys;
}

std::optional<std::string> localised_value(const KeyGroup& group, std::string_view key,
                                           const std::vector<std::string>& locales) {
    for (const std::string& locale : locales) {
        auto it = group.find(std::string(key) + "[" + locale + "]");
        if (it != group.end()) return it->second;
    }
    auto it = group.find(key);
    if (it == group.end()) return std::nullopt;
    return it->second;
}

std::string messages_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

bool key_file_true(const KeyGroup& group, std::string_view key) {
    auto it = group.find(key);
    return it != group.end() && (it->second == "true" || it->second == "1");
}

}  // namespace tidemark
