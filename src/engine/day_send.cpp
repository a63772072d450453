#include "engine/day_send.hpp"

#include <mutex>

#include "base/civil_date.hpp"
#include "base/encoding.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"

namespace tidemark {
namespace {

constexpr int64_t kDaySecs = 86400;

// The body's "error" member when the body is an object and it is a text.
std::optional<std::string> error_member(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find("error");
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

DaySendOutcome temporary(std::string_view sentence) {
    return {.sent = false, .signed_out = false, .error = std::string(sentence), .permanent = false};
}

}  // namespace

DaySendOutcome day_send_outcome(const ApiReply& reply) {
    if (!reply) return temporary(kDayUnreachable);
    const uint16_t status = reply->status;
    if (status == 200) return {.sent = true, .signed_out = false, .error = {}, .permanent = false};
    if (status == 401) {
        DaySendOutcome out = temporary(kDaySignInAgain);
        out.signed_out = true;
        return out;
    }
    const std::optional<std::string> error = error_member(reply->body);
    if (status == 409 && error && error->find("still being done") != std::string::npos) {
        return temporary(*error);
    }
    if (status == 429 || status >= 500) return temporary(kDayServerBusy);
    return {.sent = false,
            .signed_out = false,
            .error = error && !error->empty() ? *error : std::string(kDayRefused),
            .permanent = true};
}

EngineResult<DaySendInputs> Engine::day_send_inputs(int64_t day_start, int64_t offset) {
    std::lock_guard lock(mutex_);
    DaySendInputs in;
    auto samples = state_.store.samples_between(day_start, saturating_add(day_start, kDaySecs));
    if (!samples) return std::unexpected(std::move(samples.error()));
    in.samples = std::move(*samples);
    for (const ActivitySample& s : in.samples) {
        if (s.client_id && s.confirmed) in.has_confirmed = true;
    }
    auto session = load_session(state_);
    if (!session) return std::unexpected(std::move(session.error()));
    in.session = std::move(*session);
    auto row = state_.store.get_day_sync(day_start);
    if (!row) return std::unexpected(std::move(row.error()));
    in.day_sync = std::move(*row);
    if (in.has_confirmed && in.session) {
        auto clients = state_.store.list_clients();
        if (!clients) return std::unexpected(std::move(clients.error()));
        in.clients = std::move(*clients);
    }
    in.date = day_date_text(day_start, offset);
    return in;
}

EngineResult<std::string> Engine::save_day_sync(int64_t day_start, std::string_view hash) {
    std::lock_guard lock(mutex_);
    // Reading the stored key and writing a new one in one locked step means
    // two senders of the same payload (a command and the resend pass) end up
    // with one key, so the server can tell the second request is a repeat.
    return state_.store.transaction([&]() -> DbResult<std::string> {
        auto row = state_.store.get_day_sync(day_start);
        if (!row) return std::unexpected(std::move(row.error()));
        if (*row && (*row)->hash == hash) return (*row)->key;
        std::optional<std::string> key = uuid_v4();
        if (!key) return std::unexpected(std::string(kDayNoKey));
        if (auto saved = state_.store.upsert_day_sync(day_start, *key, hash); !saved) {
            return std::unexpected(std::move(saved.error()));
        }
        return std::move(*key);
    });
}

EngineResult<void> Engine::record_day_send(const ApiReply& reply, const DayAttempt& attempt,
                                           int64_t sent_at) {
    std::lock_guard lock(mutex_);
    const DaySendOutcome outcome = day_send_outcome(reply);
    if (outcome.sent) return state_.store.mark_day_sent(attempt, sent_at);
    if (outcome.signed_out) {
        if (auto out = state_.store.delete_setting(kSessionToken); !out) return out;
    }
    return state_.store.mark_day_error(attempt, outcome.error, outcome.permanent);
}

EngineResult<std::vector<int64_t>> Engine::days_with_send_state(int64_t from, int64_t to) {
    std::lock_guard lock(mutex_);
    return state_.store.days_with_send_state(from, to);
}

}  // namespace tidemark
