#include "online/curl_url.hpp"

namespace tidemark {

std::expected<CurlUrl, std::string> parse_curl_url(const std::string& address) {
    CurlUrl url(curl_url());
    if (!url) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
    if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK)
        return std::unexpected(std::string(curl_url_strerror(rc)));
    return url;
}

std::expected<std::string, std::string> curl_url_part(const CurlUrl& url, CURLUPart part) {
    char* raw = nullptr;
    if (CURLUcode rc = curl_url_get(url.get(), part, &raw, 0); rc != CURLUE_OK)
        return std::unexpected(std::string(curl_url_strerror(rc)));
    std::string text(raw);
    curl_free(raw);
    return text;
}

}  // namespace tidemark
