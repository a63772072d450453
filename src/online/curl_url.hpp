// libcurl's URL parser with owning handles: parsing an address and reading
// one of its parts back. Each handle is used by one thread at a time.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>

namespace tidemark {

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

// `address` parsed, or the parser's text saying why it is not an address.
std::expected<CurlUrl, std::string> parse_curl_url(const std::string& address);

// One part of a parsed address as the parser gives it, or the parser's text
// (also when the address has no such part).
std::expected<std::string, std::string> curl_url_part(const CurlUrl& url, CURLUPart part);

}  // namespace tidemark
