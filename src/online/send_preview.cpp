#include "online/send_preview.hpp"

#include <algorithm>

#include "online/day_payload.hpp"

namespace tidemark {
namespace {

std::optional<int64_t> local_client(const nlohmann::json& entry, const std::vector<Client>& clients,
                                    std::string_view org_id) {
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* remote = text("clientId");
    const std::string* kind = text("nonBillableType");
    for (const Client& c : clients) {
        if (kind && c.non_billable == *kind) return c.id;
        if (remote && !c.non_billable && c.remote_id == *remote && c.org_id == org_id) return c.id;
    }
    return std::nullopt;
}

}  // namespace

SendPreview preview_of_payload(const nlohmann::json& payload, const std::vector<Client>& clients,
                               std::string_view org_id) {
    SendPreview out;
    out.assigned_minutes = payload.value("assignedMinutes", int64_t{0});
    for (const nlohmann::json& entry : payload.value("entries", nlohmann::json::array())) {
        const std::optional<int64_t> id = local_client(entry, clients, org_id);
        if (!id) continue;
        const int64_t minutes = entry.value("minutes", int64_t{0});
        auto line = std::ranges::find(out.clients, *id, &SendPreview::Line::client_id);
        if (line == out.clients.end())
            out.clients.push_back({*id, minutes});
        else
            line->minutes += minutes;
    }
    return out;
}

std::optional<SendPreview> day_send_preview(Engine& engine, int64_t day_start, int64_t offset) {
    auto inputs = engine.day_send_inputs(day_start, offset);
    if (!inputs || !inputs->session) return std::nullopt;
    auto clients = engine.client_rows();
    if (!clients) return std::nullopt;
    // As confirm_day leaves it: every stretch with a client confirmed.
    for (ActivitySample& s : inputs->samples) s.confirmed = s.confirmed || s.client_id.has_value();
    const std::string& org = inputs->session->org_id;
    auto payload = build_day_payload(org, inputs->date, day_start, inputs->samples, *clients);
    if (!payload) return std::nullopt;
    return preview_of_payload(*payload, *clients, org);
}

}  // namespace tidemark
