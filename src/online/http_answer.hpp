// How an HTTP exchange reads to the online flows: the one mapping of a
// reply of the HTTP client to an `ApiAnswer`, shared by the business
// server's transport and the calendars', and the wording of an answer that
// was too large to read.
//
// Plain functions; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/api_reply.hpp"
#include "http/client.hpp"

namespace tidemark {

// The answer with its status and the body read as JSON (null when empty or
// not JSON). An answer that failed after its status came (cut short, past
// its deadline) is still an answer, with a null body, unless it was too
// large; a status that fits no `ApiAnswer` fails as `unreadable`.
std::expected<ApiAnswer, HttpFailure> api_answer(std::expected<HttpReply, HttpFailure> reply);

// "<who> sent an answer larger than <limit>, so Tidemark stopped reading it.
// Try again later."
std::string too_large_sentence(std::string_view who, int64_t limit);

}  // namespace tidemark
