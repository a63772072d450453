// The Microsoft calendar: its status, disconnecting, and the meetings of one
// local day read from Microsoft Graph, with the token endpoint's errors and
// consent refusals put into sentences for the user.
//
// The connection itself (the browser consent with PKCE and the loopback
// redirect) is in calendar_connect.hpp. Everything here blocks its calling
// thread for the requests it makes and is safe from any thread; see
// calendar_account.hpp for the locks.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "online/calendar_account.hpp"
#include "online/calendar_http.hpp"
#include "online/calendar_records.hpp"

namespace tidemark {

class Engine;

inline constexpr std::string_view kMicrosoftScope =
    "openid profile email offline_access User.Read Calendars.Read";

// Status with `available` = a Microsoft application id is configured.
CalendarStatus microsoft_calendar_status(Engine& engine);

// Forgets the access token, then the refresh token, e-mail and expired mark.
std::expected<void, std::string> disconnect_microsoft_calendar(Engine& engine);

// The Graph and token endpoint client of the configured addresses; Graph is
// asked to give every event time in UTC.
std::expected<std::unique_ptr<CalendarHttp>, std::string> microsoft_http();

// A refused token request: expired for "invalid_grant" and
// "interaction_required"; the message is the first line of
// "error_description", else "Microsoft turned the sign-in down.".
TokenError read_token_error(const nlohmann::json& reply);

// The sentence for a refused consent or code exchange.
std::string microsoft_consent_error(std::string_view error, std::string_view description);

// The day [day_start, day_start + 86400) of the calendar: one page of at most
// 100 events, cancelled, all-day, declined and free events left out, each
// with the client the rules suggest.
std::expected<std::vector<Meeting>, std::string> fetch_microsoft_meetings(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    int64_t day_start, int64_t offset);

// The meetings of one Graph calendarView page, in the order received.
std::vector<Meeting> read_graph_events(const nlohmann::json& reply, const std::vector<Rule>& rules,
                                       int64_t day_start, int64_t offset);

}  // namespace tidemark
