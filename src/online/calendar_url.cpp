#include "online/calendar_url.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/text.hpp"
#include "online/url.hpp"

namespace tidemark {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

std::string url_error(CURLUcode code) { return curl_url_strerror(code); }

}  // namespace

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
    Url url(curl_url());
    if (!url) return std::unexpected("The address could not be built.");
    const std::string text(base);
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
        return std::unexpected(url_error(rc));
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    CurlText parsed, query;
    if (auto rc = curl_url_get(url.get(), CURLUPART_URL, &parsed.text, 0); rc != CURLUE_OK)
        return std::unexpected(url_error(rc));
    // The pairs are appended here rather than through the parser, which
    // would write the escapes in lower case.
    std::string out = parsed.text;
    if (pairs.empty()) return out;
    const bool has_query = curl_url_get(url.get(), CURLUPART_QUERY, &query.text, 0) == CURLUE_OK;
    out += has_query ? '&' : '?';
    out += form_body(pairs);
    return out;
}

bool calendar_url_allowed(std::string_view address) {
    Url url(curl_url());
    if (!url) return false;
    const std::string text(address);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    CurlText scheme, host;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return false;
    const std::string s = ascii_lower(scheme.text), h = ascii_lower(host.text);
    if (s == "https") return true;
    const bool loopback_v4 =
        h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos;
    return s == "http" && (loopback_v4 || h == "localhost" || h == "[::1]");
}

}  // namespace tidemark
