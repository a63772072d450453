#include "online/microsoft_calendar.hpp"

#include "base/text.hpp"
#include "engine/engine.hpp"
#include "online/calendar_config.hpp"
#include "online/calendar_times.hpp"
#include "online/time_text.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kAdminText =
    "Your organisation needs its IT administrator to allow Marrowfen Tidemark before you can "
    "connect your calendar.";

bool is_true(const nlohmann::json& event, std::string_view key) {
    auto it = event.find(key);
    return it != event.end() && it->is_boolean() && it->get<bool>();
}

std::optional<int64_t> event_time(const nlohmann::json& event, std::string_view key) {
    auto it = event.find(key);
    if (it == event.end()) return std::nullopt;
    auto text = json_text(*it, "dateTime");
    if (!text) return std::nullopt;
    return parse_graph_datetime(*text);
}

bool is_skipped(const nlohmann::json& event) {
    if (is_true(event, "isCancelled") || is_true(event, "isAllDay")) return true;
    if (auto response = event.find("responseStatus"); response != event.end()) {
        if (json_text(*response, "response") == "declined") return true;
    }
    return json_text(event, "showAs") == "free";
}

}  // namespace

CalendarStatus microsoft_calendar_status(Engine& engine) {
    return calendar_status(engine, CalendarKind::microsoft, !microsoft_client_id().empty());
}

std::expected<void, std::string> disconnect_microsoft_calendar(Engine& engine) {
    return disconnect_calendar(engine, CalendarKind::microsoft);
}

std::expected<std::unique_ptr<CalendarHttp>, std::string> microsoft_http() {
    MicrosoftAddresses at = microsoft_addresses();
    return build_calendar_http({std::move(at.token),
                                std::move(at.graph),
                                {"Prefer: outlook.timezone=\"UTC\""},
                                "Could not reach Microsoft. Check the internet connection."});
}

TokenError read_token_error(const nlohmann::json& reply) {
    const auto error = json_text(reply, "error");
    TokenError out;
    out.expired = error == "invalid_grant" || error == "interaction_required";
    const auto description = json_text(reply, "error_description");
    out.message = description && !description->empty() ? service_line(first_line(*description))
                                                       : "Microsoft turned the sign-in down.";
    return out;
}

std::string microsoft_consent_error(std::string_view error, std::string_view description) {
    if (error == "access_denied") return std::string(kPermissionTurnedDown);
    if (description.find("AADSTS65001") != std::string_view::npos ||
        description.find("AADSTS90094") != std::string_view::npos ||
        to_lower_full(description).find("admin") != std::string::npos)
        return std::string(kAdminText);
    const std::string_view line = first_line(description);
    return "Microsoft said no: " + service_line(line.empty() ? error : line);
}

std::vector<Meeting> read_graph_events(const nlohmann::json& reply, const std::vector<Rule>& rules,
                                       int64_t day_start, int64_t offset) {
    std::vector<Meeting> meetings;
    if (!reply.is_object()) return meetings;
    auto value = reply.find("value");
    if (value == reply.end() || !value->is_array()) return meetings;
    for (const nlohmann::json& event : *value) {
        if (!event.is_object() || is_skipped(event)) continue;
        const auto start = event_time(event, "start");
        const auto end = event_time(event, "end");
        if (!start || !end || *end <= *start) continue;
        std::string title = meeting_title(event.value("subject", nlohmann::json()));
        meetings.push_back(day_meeting(rules, json_text(event, "id").value_or(""), std::move(title),
                                       *start, *end, is_true(event, "isOnlineMeeting"), day_start,
                                       offset));
    }
    return meetings;
}

std::expected<std::vector<Meeting>, std::string> fetch_microsoft_meetings(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    int64_t day_start, int64_t offset) {
    const TokenRules rules{&read_token_error, "Microsoft sent no access.", true};
    const std::string id(client_id);
    auto token = calendar_access_token(
        engine, protection, CalendarKind::microsoft, http, rules, [&](std::string_view refresh) {
            return FormPairs{{"client_id", id},
                             {"grant_type", "refresh_token"},
                             {"refresh_token", std::string(refresh)},
                             {"scope", std::string(kMicrosoftScope)}};
        });
    if (!token) return std::unexpected(token.error());
    auto reply = http.api_get(*token, "/me/calendarView",
                              {{"startDateTime", format_utc_iso(day_start)},
                               {"endDateTime", format_utc_iso(day_start + 86400)},
                               {"$select",
                                "id,subject,start,end,isAllDay,isCancelled,showAs,"
                                "isOnlineMeeting,responseStatus"},
                               {"$orderby", "start/dateTime"},
                               {"$top", "100"}});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 200)
        return std::unexpected(calendar_api_refusal(CalendarKind::microsoft, *reply));
    auto rules_list = engine.list_rules();
    if (!rules_list) return std::unexpected(rules_list.error());
    return read_graph_events(reply->body, *rules_list, day_start, offset);
}

}  // namespace tidemark
