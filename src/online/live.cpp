#include "online/live.hpp"

#include "base/settings_int.hpp"
#include "base/time.hpp"
#include "online/time_text.hpp"

namespace tidemark {
namespace {

constexpr int64_t kResendAfterSecs = 180;
constexpr int64_t kRetryAfterSecs = 30;

}  // namespace

int64_t setting_int_or_zero(const std::optional<std::string>& text) {
    if (!text) return 0;
    return parse_setting_int(*text).value_or(0);
}

std::optional<Client> find_org_client(const std::vector<Client>& clients, int64_t client_id,
                                      std::string_view org_id) {
    for (const Client& c : clients)
        if (c.id == client_id && c.remote_id && c.org_id && *c.org_id == org_id) return c;
    return std::nullopt;
}

std::optional<int64_t> live_send_since(const LiveStored& stored, const LiveTarget& target,
                                       int64_t now) {
    const bool changed = stored.state != target.state || stored.client_id != target.client_id;
    // Compared as "stored time after a bound" so that any stored number is safe.
    if (!changed && stored.sent_at > saturating_add(now, -kResendAfterSecs)) return std::nullopt;
    if (stored.try_at > saturating_add(now, -kRetryAfterSecs)) return std::nullopt;
    return changed ? now : stored.since;
}

nlohmann::json live_update_body(std::string_view org_id, const LiveTarget& target, int64_t since) {
    nlohmann::json body = {
        {"orgId", std::string(org_id)}, {"since", format_utc_iso(since)}, {"state", target.state}};
    if (target.state == kLiveWorking) body["clientId"] = target.client_id;
    return body;
}

}  // namespace tidemark
