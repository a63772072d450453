// The outcome of one request to the business server, as every layer that
// looks at one sees it: the online flows that send, and the engine that
// stores what a day's send came to.
//
// Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace tidemark {

// An HTTP answer. The body is JSON null when it was empty, could not be
// read to the end or is not JSON; the status is kept in every case.
struct ApiAnswer {
    uint16_t status = 0;
    nlohmann::json body;
};

// An answer, or the sentence for the user saying why none came (no
// connection, name resolution, TLS, the timeout, an answer too large).
using ApiReply = std::expected<ApiAnswer, std::string>;

}  // namespace tidemark
