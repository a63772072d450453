#include "online/calendar_url.hpp"

#include "base/text.hpp"
#include "online/curl_url.hpp"
#include "online/url.hpp"

namespace tidemark {

std::string form_body(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += form_urlencode(name);
        out += '=';
        out += form_urlencode(value);
    }
    return out;
}

std::expected<std::string, std::string> url_with_query(std::string_view base,
                                                       const FormPairs& pairs) {
    auto url = parse_curl_url(std::string(base));
    if (!url) return std::unexpected(url.error());
    curl_url_set(url->get(), CURLUPART_FRAGMENT, nullptr, 0);
    auto parsed = curl_url_part(*url, CURLUPART_URL);
    if (!parsed) return std::unexpected(parsed.error());
    // The pairs are appended here rather than through the parser, which
    // would write the escapes in lower case.
    std::string out = std::move(*parsed);
    if (pairs.empty()) return out;
    out += curl_url_part(*url, CURLUPART_QUERY) ? '&' : '?';
    out += form_body(pairs);
    return out;
}

bool calendar_url_allowed(std::string_view address) {
    auto url = parse_curl_url(std::string(address));
    if (!url) return false;
    auto scheme = curl_url_part(*url, CURLUPART_SCHEME);
    auto host = curl_url_part(*url, CURLUPART_HOST);
    if (!scheme || !host) return false;
    const std::string s = ascii_lower(*scheme), h = ascii_lower(*host);
    if (s == "https") return true;
    const bool loopback_v4 =
        h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos;
    return s == "http" && (loopback_v4 || h == "localhost" || h == "[::1]");
}

}  // namespace tidemark
