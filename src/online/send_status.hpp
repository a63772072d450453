// A day's send state as the page sees it, worked out from what is stored:
// whether the day has confirmed client time, the sign-in, the day's payload
// (or why it cannot be built) and the day's send record. Pure functions,
// safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "store/records.hpp"

namespace tidemark {

enum class SendState { NothingToSend, NotConnected, Failed, Sent, Waiting };

// "nothingToSend", "notConnected", "failed", "sent", "waiting".
std::string_view send_state_text(SendState state);

// What the day's payload will carry once its client time is confirmed
// (online/send_preview.hpp works it out).
struct SendPreview {
    struct Line {
        int64_t client_id = 0;  // the local client
        int64_t minutes = 0;
    };
    std::vector<Line> clients;  // in the order the payload first names them
    int64_t assigned_minutes = 0;
};

struct SendStatus {
    bool signed_in = false;
    std::optional<std::string> business;  // the current business's name
    SendState status = SendState::NothingToSend;
    std::optional<std::string> message;
    std::optional<int64_t> sent_at;
};

// A payload as the day's inputs hold it: not built, built, or refused with a sentence.
using DayPayloadResult = std::optional<std::expected<nlohmann::json, std::string>>;

// A status for `sign_in` (signed in, and its business's name, when present).
SendStatus new_send_status(const std::optional<SessionInfo>& sign_in, SendState state,
                           std::optional<std::string> message, std::optional<int64_t> sent_at);

// The send state of a day: nothing to send without confirmed client time;
// not connected without a sign-in; failed when the payload was refused;
// sent when the server accepted this very payload; failed or waiting with
// the stored sentence when this very payload was refused for good or for
// now; otherwise waiting.
SendStatus compute_send_state(const std::optional<SessionInfo>& sign_in, bool has_confirmed,
                              const DayPayloadResult& payload, const std::optional<DaySync>& row);

// {"signedIn","business","status","message","sentAt"} in that key order.
std::string send_status_json(const SendStatus& status);
// The same keys, then "toSend": {"clients":[{"clientId","minutes"}...],"assignedMinutes"},
// null when there is no preview; the send_state reply, for the confirm dialog.
std::string send_state_json(const SendStatus& status, const std::optional<SendPreview>& to_send);

}  // namespace tidemark
