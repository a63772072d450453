#include "capture/location_key.hpp"

#include "base/encoding.hpp"
#include "base/text.hpp"

namespace tidemark {

namespace {

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_iequal(text.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_drive_path(std::string_view t) {
    return t.size() >= 3 && is_ascii_letter(t[0]) && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
}

bool is_folder_path(std::string_view t) { return is_drive_path(t) || t.starts_with("\\\\"); }

bool has_control_char(std::string_view t) {
    for (char32_t cp : utf8_to_code_points(t)) {
        if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
    }
    return false;
}

// The text before the first "?" or "#": query and fragment go.
std::string_view cut_query(std::string_view text) {
    return text.substr(0, text.find_first_of("?#"));
}

// One pass: a decoded "%" never starts another escape; a "%" without two hex
// digits after it stays as written.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A folder of this desktop: one "/" and more. Trailing separators go, and a
// path too long for a key keeps its first characters that fit, so that a
// rule on an enclosing folder still finds it.
bool is_unix_folder(std::string_view t) { return t.starts_with('/') && !t.starts_with("//"); }

std::optional<std::string> unix_folder(std::string_view path) {
    std::string out = repair_utf8(path);
    if (out.size() > kMaxLocationKeyBytes) {
        size_t end = kMaxLocationKeyBytes;
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

// "file:///C:/x" is the drive folder "C:\x"; "file://server/share" is the
// network folder "\\server\share"; "file:///home/me" is this desktop's
// folder "/home/me". Trailing separators stay, except on this desktop's
// folders.
std::optional<std::string> file_location(std::string_view t) {
    std::string path = repair_utf8(percent_decode(cut_query(t.substr(7))));
    if (is_unix_folder(path) && !is_drive_path(std::string_view(path).substr(1))) {
        return unix_folder(path);
    }
    if (path.starts_with('/')) {
        path.erase(0, 1);
    } else {
        path.insert(0, "//");
    }
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (!is_folder_path(path)) return std::nullopt;
    return path;
}

std::string_view trim_location(std::string_view raw) {
    std::string_view t = trim_white(raw);
    while (!t.empty() && t.front() == '\0') t.remove_prefix(1);
    while (!t.empty() && t.back() == '\0') t.remove_suffix(1);
    return t;
}

std::optional<std::string> location_of(std::string_view t) {
    if (starts_with_ascii_ci(t, "file://")) return file_location(t);
    if (is_folder_path(t)) {
        size_t end = t.find_last_not_of("\\/");
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(t.substr(0, end + 1));
    }
    if (is_unix_folder(t)) return unix_folder(t);
    if (starts_with_ascii_ci(t, "http://") || starts_with_ascii_ci(t, "https://")) {
        if (t.find(' ') != std::string_view::npos) return std::nullopt;
        return web_location(t.substr(t.find("://") + 3));
    }
    if (t.find("://") != std::string_view::npos) return std::nullopt;
    for (std::string_view scheme : {"about:", "data:", "javascript:", "mailto:"}) {
        if (starts_with_ascii_ci(t, scheme)) return std::nullopt;
    }
    if (t.find_first_of(" \\") != std::string_view::npos) return std::nullopt;
    if (t.substr(0, t.find('/')).find('@') != std::string_view::npos) return std::nullopt;
    return web_location(t);
}

}  // namespace

std::optional<std::string> web_location(std::string_view rest) {
    rest = cut_query(rest);
    size_t slash = rest.find('/');
    std::string_view host_part = rest.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);

    if (size_t at = host_part.rfind('@'); at != std::string_view::npos) {
        host_part.remove_prefix(at + 1);
    }
    host_part = host_part.substr(0, host_part.find(':'));
    std::string host = to_lower_full(host_part);

    if (host.empty() || host.size() > 253) return std::nullopt;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return std::nullopt;
    }
    if (host.front() == '.' || host.back() == '.') return std::nullopt;
    if (host.find('.') == std::string::npos && host != "localhost") return std::nullopt;

    std::string out = "https://" + host;
    while (!path.empty()) {
        size_t next = path.find('/');
        std::string_view segment = path.substr(0, next);
        if (!segment.empty()) {
            out += '/';
            out += segment;
        }
        path = next == std::string_view::npos ? std::string_view{} : path.substr(next + 1);
    }
    return out;
}

std::optional<LocationKey> normalize_location(std::string_view raw) {
    std::string_view t = trim_location(raw);
    if (t.empty() || has_control_char(t)) return std::nullopt;
    std::optional<std::string> key = location_of(t);
    if (!key || key->empty() || key->size() > kMaxLocationKeyBytes) return std::nullopt;
    return key;
}

}  // namespace tidemark
