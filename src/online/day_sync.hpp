// Sending one day: whether this attempt goes out, under which idempotency
// key, and the request that carries it. The same payload keeps its key
// across attempts, so the server recognises a repeat after a lost answer; a
// changed payload gets a new key. Pure apart from drawing random keys;
// safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "online/api.hpp"
#include "store/records.hpp"

namespace tidemark {

// One attempt at sending a day's payload.
struct DayAttempt {
    std::string hash;  // payload_hash of the payload
    std::string key;   // the Idempotency-Key
};

// The attempt for `payload` given the day's send record, or nothing when no
// request should be made: this very payload was accepted already (even
// with `force`), or it was refused for good and `force` is off. Retrying
// the same payload reuses the stored key; otherwise the key is a new random
// UUID version 4.
std::optional<DayAttempt> plan_day_send(const nlohmann::json& payload,
                                        const std::optional<DaySync>& row, bool force);

// POST of `payload` to the days path with the session token and the attempt's key.
ApiRequest day_request(const nlohmann::json& payload, const DayAttempt& attempt,
                       std::string_view token);

}  // namespace tidemark
