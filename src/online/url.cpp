#include "online/url.hpp"

namespace tidemark {

namespace {

bool is_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every byte that `keep` refuses as "%XX", a space as "+" when asked.
template <typename Keep>
std::string escape(std::string_view text, Keep keep, bool space_as_plus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else if (space_as_plus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
    return escape(
        text,
        [](unsigned char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; },
        false);
}

std::string form_urlencode(std::string_view text) {
    return escape(
        text,
        [](unsigned char c) { return is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; },
        true);
}

std::string with_query(std::string_view path,
                       const std::vector<std::pair<std::string_view, std::string_view>>& query) {
    std::string out(path);
    char sep = '?';
    for (const auto& [name, value] : query) {
        out += sep;
        out += percent_encode(name);
        out += '=';
        out += percent_encode(value);
        sep = '&';
    }
    return out;
}

std::string app_path(std::string_view rest) {
    std::string out(kAppPath);
    out += rest;
    return out;
}

std::string clients_path(std::string_view org_id) {
    return with_query(app_path("/clients"), {{"orgId", org_id}});
}

std::string live_path(std::string_view org_id) {
    return with_query(app_path("/live"), {{"orgId", org_id}});
}

}  // namespace tidemark
