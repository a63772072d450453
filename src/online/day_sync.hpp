// Sending one confirmed day to the business server, the day's send state as
// the page sees it, and the resend pass over the days still waiting.
//
// A flow reads the day through one engine call, builds and hashes the
// payload without the lock, stores the attempt's key and hash, posts the
// payload with no lock held, and stores the answer through the engine. The
// same payload keeps its idempotency key across attempts, so the server
// recognises a repeat after a lost answer; a changed payload gets a new one.
// The engine chooses the key in the same locked step that stores it, so a
// command and the resend pass sending the same day at once share one key.
//
// Each request blocks its thread for up to the transport's timeout. Safe
// from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.hpp"
#include "online/api.hpp"
#include "online/send_status.hpp"
#include "store/records.hpp"

namespace tidemark {

// A day as gathered for sending: the engine's inputs and the payload built
// from them (only when the day has confirmed time and a sign-in exists).
struct DayToSend {
    DaySendInputs inputs;
    DayPayloadResult payload;
};

// The day that starts at the local midnight `day_start`, dated with the
// local UTC offset `offset`. Fails only with the database's text.
std::expected<DayToSend, std::string> gather_day(Engine& engine, int64_t day_start, int64_t offset);

// The send state of a gathered day.
SendStatus day_state(const DayToSend& day);

// Whether `hash` should go out given the day's send state: not when this
// very payload was accepted already (even with `force`), nor when it was
// refused for good and `force` is off.
bool should_send(std::string_view hash, const std::optional<DaySync>& row, bool force);

// POST of `payload` to the days path with the session token and the key.
ApiRequest day_request(const nlohmann::json& payload, std::string_view key, std::string_view token);

// The day's current send state; makes no request.
std::expected<SendStatus, std::string> day_send_status(Engine& engine, int64_t day_start,
                                                       int64_t offset);

// Sends the day when there is something new to send (see should_send), and
// answers its send state afterwards. Fails only with the database's text;
// the server's refusals are part of the state.
std::expected<SendStatus, std::string> send_day_to_server(Engine& engine, ApiTransport& api,
                                                          int64_t day_start, int64_t offset,
                                                          int64_t now, bool force);

// Sends every day of the last 14 whose state is waiting, newest first, and
// answers how many ended sent. The days are today and the 13 before it
// under the offset of now, together with the days with a stored send state
// whose midnight lies in the last 14 × 24 hours, so a day tried before is
// found under the midnight it was stored with whatever the offset is now,
// and a day confirmed but never tried goes out too. Stops at the first
// database error.
std::expected<int, std::string> resend_waiting_days(Engine& engine, ApiTransport& api, int64_t now,
                                                    int64_t offset);

}  // namespace tidemark
