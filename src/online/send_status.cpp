#include "online/send_status.hpp"

#include "online/day_payload.hpp"

namespace tidemark {

std::string_view send_state_text(SendState state) {
    switch (state) {
        case SendState::NothingToSend:
            return "nothingToSend";
        case SendState::NotConnected:
            return "notConnected";
        case SendState::Failed:
            return "failed";
        case SendState::Sent:
            return "sent";
        case SendState::Waiting:
            return "waiting";
    }
    return "waiting";
}

SendStatus new_send_status(const std::optional<SessionInfo>& sign_in, SendState state,
                           std::optional<std::string> message, std::optional<int64_t> sent_at) {
    SendStatus s;
    s.signed_in = sign_in.has_value();
    if (sign_in) s.business = sign_in->org_name;
    s.status = state;
    s.message = std::move(message);
    s.sent_at = sent_at;
    return s;
}

SendStatus compute_send_state(const std::optional<SessionInfo>& sign_in, bool has_confirmed,
                              const DayPayloadResult& payload, const std::optional<DaySync>& row) {
    if (!has_confirmed) return new_send_status(sign_in, SendState::NothingToSend, {}, {});
    if (!sign_in) return new_send_status(sign_in, SendState::NotConnected, {}, {});
    if (!payload) return new_send_status(sign_in, SendState::Waiting, {}, {});
    if (!*payload) return new_send_status(sign_in, SendState::Failed, payload->error(), {});
    const std::string hash = payload_hash(**payload);
    if (row && row->sent_hash == hash)
        return new_send_status(sign_in, SendState::Sent, {}, row->sent_at);
    if (row && row->hash == hash && row->error)
        return new_send_status(
            sign_in, row->error_permanent ? SendState::Failed : SendState::Waiting, row->error, {});
    return new_send_status(sign_in, SendState::Waiting, {}, {});
}

namespace {

// Writes the status's keys into an object the caller opened and closes.
void write_status_fields(JsonWriter& w, const SendStatus& status) {
    w.field("signedIn", status.signed_in)
        .field("business", status.business)
        .field("status", send_state_text(status.status))
        .field("message", status.message)
        .field("sentAt", status.sent_at);
}

}  // namespace

std::string send_status_json(const SendStatus& status) {
    JsonWriter w;
    w.begin_object();
    write_status_fields(w, status);
    w.end_object();
    return w.take();
}

std::string send_state_json(const SendStatus& status, const std::optional<SendPreview>& to_send) {
    JsonWriter w;
    w.begin_object();
    write_status_fields(w, status);
    w.key("toSend");
    if (to_send) {
        w.begin_object().key("clients").begin_array();
        for (const SendPreview::Line& line : to_send->clients)
            w.begin_object()
                .field("clientId", line.client_id)
                .field("minutes", line.minutes)
                .end_object();
        w.end_array().field("assignedMinutes", to_send->assigned_minutes).end_object();
    } else {
        w.null();
    }
    w.end_object();
    return w.take();
}

}  // namespace tidemark
