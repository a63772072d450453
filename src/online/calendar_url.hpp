// Addresses of the calendar services: form encoding and query building.
//
// Pure functions, safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "online/calendar_http.hpp"

namespace tidemark {

// The pairs as name=value joined by "&", each form-encoded
// (form_urlencode).
std::string form_body(const FormPairs& pairs);

// `base` parsed as an absolute URL with the pairs appended to its query (in
// order, after any query it has); the parser's sentence when it does not
// parse. Used for the browser's authorize address and for API requests.
std::expected<std::string, std::string> url_with_query(std::string_view base,
                                                       const FormPairs& pairs);

// The same, under the name the connect flows use for the browser address.
inline std::expected<std::string, std::string> authorize_url(std::string_view base,
                                                             const FormPairs& pairs) {
    return url_with_query(base, pairs);
}

// Whether requests to `url` may carry tokens: https, or http to the
// loopback interface (127.0.0.0/8, localhost, [::1]).
bool calendar_url_allowed(std::string_view url);

}  // namespace tidemark
