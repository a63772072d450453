// How the calendar code reaches a calendar provider: two operations, a form
// POST to the provider's token endpoint and an authorised GET below its API
// root, behind an interface so that the flows can run against a scripted
// transport in tests.
//
// A reply is the HTTP status with the body read as JSON (null when it is
// empty, cut short or not JSON), or one sentence saying why no answer came
// or why it was not read.
// Addresses must be https, except on the loopback interface, so that tokens
// never travel in the clear. Each provider flow builds its own client; a
// client may be used from one thread at a time.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_reply.hpp"

namespace tidemark {

// Name and value pairs of a form body or a query, in the order sent.
using FormPairs = std::vector<std::pair<std::string, std::string>>;

class CalendarHttp {
  public:
    virtual ~CalendarHttp() = default;
    // POSTs the pairs, form-encoded, to the token endpoint; no Authorization.
    virtual ApiReply token_post(const FormPairs& pairs) = 0;
    // GETs the API root followed by `path` and the query pairs, with
    // "Authorization: Bearer <access_token>".
    virtual ApiReply api_get(std::string_view access_token, std::string_view path,
                             const FormPairs& query) = 0;
};

// Where one provider answers and what a failure to reach it says.
struct CalendarEndpoints {
    std::string token_url;
    std::string api_root;
    // Sent with every API request besides Authorization, e.g. "Prefer: ...".
    std::vector<std::string> api_headers;
    // The sentence for a token endpoint that cannot be reached.
    std::string token_unreachable;
};

// The sentence for an API that cannot be reached.
inline constexpr std::string_view kCalendarUnreachable =
    "Could not reach your calendar. Check the internet connection.";

inline constexpr std::chrono::milliseconds kCalendarTimeout{30'000};

// A client whose requests give up after `timeout` in all and read at most
// `kCalendarAnswerLimits.max_bytes` of an answer: a longer one fails with
// "Your calendar sent an answer larger than 4 MiB, so Tidemark stopped
// reading it. Try again later." Fails only when the HTTP client cannot be
// set up.
std::expected<std::unique_ptr<CalendarHttp>, std::string> build_calendar_http(
    CalendarEndpoints endpoints, std::chrono::milliseconds timeout = kCalendarTimeout);

}  // namespace tidemark
