#include "online/http_answer.hpp"

#include "base/json.hpp"

namespace tidemark {
namespace {

bool fits_answer(long status) { return status > 0 && status <= UINT16_MAX; }

}  // namespace

std::expected<ApiAnswer, HttpFailure> api_answer(std::expected<HttpReply, HttpFailure> reply) {
    if (!reply) {
        HttpFailure& failed = reply.error();
        if (failed.kind == HttpFailure::Kind::too_large || !fits_answer(failed.status))
            return std::unexpected(std::move(failed));
        return ApiAnswer{static_cast<uint16_t>(failed.status), nullptr};
    }
    if (!fits_answer(reply->status))
        return std::unexpected(HttpFailure{HttpFailure::Kind::unreadable, reply->status, {}});
    ApiAnswer answer{static_cast<uint16_t>(reply->status), nullptr};
    if (auto parsed = parse_json(reply->body)) answer.body = std::move(*parsed);
    return answer;
}

std::string too_large_sentence(std::string_view who, int64_t limit) {
    return std::string(who) + " sent an answer larger than " + size_text(limit) +
           ", so Tidemark stopped reading it. Try again later.";
}

}  // namespace tidemark
