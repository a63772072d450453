// Paths and queries of the business server's API.
//
// The transport appends a request's path to the base address unchanged, so
// every value that goes into a query is percent-encoded here first: a
// business id holding "&", "#", "+" or a blank then reaches the server as the
// same id instead of changing the request. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidemark {

// The application path below which every request of the program goes.
inline constexpr std::string_view kAppPath = "/api/v1/tidemark-app";

// `text` with every byte outside the unreserved set of RFC 3986
// (A-Z a-z 0-9 - . _ ~) written as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// `text` as a value of an application/x-www-form-urlencoded query: ASCII
// letters, digits and "*-._" unchanged, a space as "+", every other byte as
// "%" and two upper-case hex digits.
std::string form_urlencode(std::string_view text);

// `path` followed by "?" and the pairs as name=value joined by "&", names and
// values percent-encoded; `path` alone when there are no pairs.
std::string with_query(std::string_view path,
                       const std::vector<std::pair<std::string_view, std::string_view>>& query);

// kAppPath followed by `rest`, e.g. app_path("/days").
std::string app_path(std::string_view rest);

// The business's client list and the live status of a business.
std::string clients_path(std::string_view org_id);
std::string live_path(std::string_view org_id);

}  // namespace tidemark
