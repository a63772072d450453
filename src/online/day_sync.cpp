#include "online/day_sync.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "base/time.hpp"
#include "online/day_payload.hpp"
#include "online/url.hpp"

namespace tidemark {
namespace {

constexpr int64_t kDaySecs = 86400;
constexpr int64_t kResendDays = 14;

}  // namespace

std::expected<DayToSend, std::string> gather_day(Engine& engine, int64_t day_start,
                                                 int64_t offset) {
    auto inputs = engine.day_send_inputs(day_start, offset);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    DayToSend day{std::move(*inputs), std::nullopt};
    const DaySendInputs& in = day.inputs;
    if (in.has_confirmed && in.session) {
        day.payload =
            build_day_payload(in.session->org_id, in.date, day_start, in.samples, in.clients);
    }
    return day;
}

SendStatus day_state(const DayToSend& day) {
    std::optional<SessionInfo> info;
    if (day.inputs.session) info = static_cast<const SessionInfo&>(*day.inputs.session);
    return compute_send_state(info, day.inputs.has_confirmed, day.payload, day.inputs.day_sync);
}

bool should_send(std::string_view hash, const std::optional<DaySync>& row, bool force) {
    if (!row) return true;
    if (row->sent_hash == hash) return false;
    return force || row->hash != hash || !row->error_permanent;
}

ApiRequest day_request(const nlohmann::json& payload, std::string_view key,
                       std::string_view token) {
    ApiRequest request;
    request.path = app_path("/days");
    request.token = std::string(token);
    request.idempotency_key = std::string(key);
    request.body = payload;
    return request;
}

std::expected<SendStatus, std::string> day_send_status(Engine& engine, int64_t day_start,
                                                       int64_t offset) {
    auto day = gather_day(engine, day_start, offset);
    if (!day) return std::unexpected(std::move(day.error()));
    return day_state(*day);
}

std::expected<SendStatus, std::string> send_day_to_server(Engine& engine, ApiTransport& api,
                                                          int64_t day_start, int64_t offset,
                                                          int64_t now, bool force) {
    auto day = gather_day(engine, day_start, offset);
    if (!day) return std::unexpected(std::move(day.error()));
    if (!day->inputs.session || !day->payload || !*day->payload) return day_state(*day);
    const nlohmann::json& payload = **day->payload;
    const std::string hash = payload_hash(payload);
    if (!should_send(hash, day->inputs.day_sync, force)) return day_state(*day);
    auto key = engine.save_day_sync(day_start, hash);
    if (!key) return std::unexpected(std::move(key.error()));
    const DayAttempt attempt{day_start, std::move(*key), hash};
    const ApiReply reply = api.send(day_request(payload, attempt.key, day->inputs.session->token));
    if (auto recorded = engine.record_day_send(reply, attempt, now); !recorded) {
        return std::unexpected(std::move(recorded.error()));
    }
    return day_send_status(engine, day_start, offset);
}

std::expected<int, std::string> resend_waiting_days(Engine& engine, ApiTransport& api, int64_t now,
                                                    int64_t offset) {
    // Today's midnight lies in (now - 1 day, now], so the 14 midnights of
    // today and the 13 days before lie in (now - 14 days, now].
    auto stored = engine.days_with_send_state(saturating_add(now, 1 - kResendDays * kDaySecs),
                                              saturating_add(now, 1));
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A day confirmed but never tried (signed out, or the window closed
    // first) has no stored state; today's midnights find it. A stored day
    // kept under another offset's midnight stands for the same date.
    std::vector<int64_t> days = *stored;
    const int64_t today = local_day_start(now, offset);
    for (int64_t i = 0; i < kResendDays; ++i) {
        const int64_t day = saturating_add(today, -i * kDaySecs);
        const bool known = std::ranges::any_of(
            *stored, [&](int64_t s) { return std::abs(s - day) < kDaySecs / 2; });
        if (!known) days.push_back(day);
    }
    std::ranges::sort(days, std::greater<>());
    int sent = 0;
    for (int64_t day : days) {
        auto status = day_send_status(engine, day, offset);
        if (!status) return std::unexpected(std::move(status.error()));
        if (status->status != SendState::Waiting) continue;
        auto after = send_day_to_server(engine, api, day, offset, now, false);
        if (!after) return std::unexpected(std::move(after.error()));
        if (after->status == SendState::Sent) ++sent;
    }
    return sent;
}

}  // namespace tidemark
