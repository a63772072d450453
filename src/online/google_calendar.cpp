#include "online/google_calendar.hpp"

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "engine/engine.hpp"
#include "online/calendar_config.hpp"
#include "online/calendar_times.hpp"
#include "online/time_text.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kAdminText =
    "Your Google Workspace administrator needs to allow Marrowfen Tidemark before you can "
    "connect your calendar.";

std::optional<int64_t> event_time(const nlohmann::json& event, std::string_view key) {
    auto it = event.find(key);
    if (it == event.end()) return std::nullopt;
    auto text = json_text(*it, "dateTime");
    if (!text) return std::nullopt;
    return parse_rfc3339(*text);
}

bool declined_by_user(const nlohmann::json& event) {
    auto attendees = event.find("attendees");
    if (attendees == event.end() || !attendees->is_array()) return false;
    for (const nlohmann::json& a : *attendees) {
        if (!a.is_object()) continue;
        auto self = a.find("self");
        if (self != a.end() && self->is_boolean() && self->get<bool>() &&
            json_text(a, "responseStatus") == "declined")
            return true;
    }
    return false;
}

bool is_online(const nlohmann::json& event) {
    if (json_text(event, "hangoutLink")) return true;
    auto conference = event.find("conferenceData");
    if (conference == event.end() || !conference->is_object()) return false;
    auto points = conference->find("entryPoints");
    return points != conference->end() && points->is_array() && !points->empty();
}

}  // namespace

CalendarStatus google_calendar_status(Engine& engine) {
    return calendar_status(engine, CalendarKind::google, !google_client_id().empty());
}

std::expected<void, std::string> disconnect_google_calendar(Engine& engine) {
    return disconnect_calendar(engine, CalendarKind::google);
}

std::expected<std::unique_ptr<CalendarHttp>, std::string> google_http() {
    GoogleAddresses at = google_addresses();
    return build_calendar_http({std::move(at.token),
                                std::move(at.calendar),
                                {},
                                "Could not reach Google. Check the internet connection."});
}

TokenError read_google_token_error(const nlohmann::json& reply) {
    TokenError out;
    out.expired = json_text(reply, "error") == "invalid_grant";
    const auto description = json_text(reply, "error_description");
    out.message = description ? service_line(*description) : "Google turned the sign-in down.";
    return out;
}

std::string google_consent_error(std::string_view error, std::string_view description) {
    if (error == "admin_policy_enforced") return std::string(kAdminText);
    if (error == "access_denied") return std::string(kPermissionTurnedDown);
    if (to_lower_full(description).find("admin") != std::string::npos)
        return std::string(kAdminText);
    return "Google said no: " + service_line(description.empty() ? error : description);
}

std::optional<std::string> email_from_id_token(std::string_view id_token) {
    const size_t dot = id_token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = id_token.substr(dot + 1);
    payload = payload.substr(0, payload.find('.'));
    auto bytes = base64url_decode(payload);
    if (!bytes) return std::nullopt;
    auto claims = parse_json(*bytes);
    if (!claims) return std::nullopt;
    return json_text(*claims, "email");
}

std::vector<Meeting> read_google_events(const nlohmann::json& reply, const std::vector<Rule>& rules,
                                        int64_t day_start, int64_t offset) {
    std::vector<Meeting> meetings;
    if (!reply.is_object()) return meetings;
    auto items = reply.find("items");
    if (items == reply.end() || !items->is_array()) return meetings;
    for (const nlohmann::json& event : *items) {
        if (!event.is_object()) continue;
        if (json_text(event, "status") == "cancelled" ||
            json_text(event, "transparency") == "transparent" || declined_by_user(event))
            continue;
        const auto start = event_time(event, "start");
        const auto end = event_time(event, "end");
        if (!start || !end || *start >= *end) continue;
        std::string title = meeting_title(event.value("summary", nlohmann::json()));
        meetings.push_back(day_meeting(rules, "g:" + json_text(event, "id").value_or(""),
                                       std::move(title), *start, *end, is_online(event), day_start,
                                       offset));
    }
    return meetings;
}

std::expected<std::vector<Meeting>, std::string> fetch_google_meetings(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    std::string_view client_secret, int64_t day_start, int64_t offset) {
    const TokenRules rules{&read_google_token_error, "Google sent no access.", false};
    const std::string id(client_id), secret(client_secret);
    auto token = calendar_access_token(
        engine, protection, CalendarKind::google, http, rules, [&](std::string_view refresh) {
            return FormPairs{{"client_id", id},
                             {"client_secret", secret},
                             {"grant_type", "refresh_token"},
                             {"refresh_token", std::string(refresh)}};
        });
    if (!token) return std::unexpected(token.error());
    auto reply = http.api_get(
        *token, "/calendars/primary/events",
        {{"timeMin", format_utc_iso(day_start)},
         {"timeMax", format_utc_iso(day_start + 86400)},
         {"singleEvents", "true"},
         {"orderBy", "startTime"},
         {"maxResults", "100"},
         {"fields",
          "items(id,summary,start,end,status,transparency,hangoutLink,"
          "conferenceData/entryPoints/entryPointType,attendees(self,responseStatus))"}});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200)
        return std::unexpected(calendar_api_refusal(CalendarKind::google, *reply));
    auto rules_list = engine.list_rules();
    if (!rules_list) return std::unexpected(rules_list.error());
    return read_google_events(reply->body, *rules_list, day_start, offset);
}

}  // namespace tidemark
