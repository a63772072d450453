#include "online/day_sync.hpp"

#include "base/encoding.hpp"
#include "online/day_payload.hpp"
#include "online/url.hpp"

namespace tidemark {

std::optional<DayAttempt> plan_day_send(const nlohmann::json& payload,
                                        const std::optional<DaySync>& row, bool force) {
    DayAttempt attempt{payload_hash(payload), ""};
    const bool same_payload = row && row->hash == attempt.hash;
    if (row && row->sent_hash == attempt.hash) return std::nullopt;
    if (!force && same_payload && row->error_permanent) return std::nullopt;
    attempt.key = same_payload ? row->key : uuid_v4();
    return attempt;
}

ApiRequest day_request(const nlohmann::json& payload, const DayAttempt& attempt,
                       std::string_view token) {
    ApiRequest request;
    request.path = app_path("/days");
    request.token = std::string(token);
    request.idempotency_key = attempt.key;
    request.body = payload;
    return request;
}

}  // namespace tidemark
