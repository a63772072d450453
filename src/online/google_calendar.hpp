// The Google calendar: its status, disconnecting, and the meetings of one
// local day read from the Calendar API, with the token endpoint's errors,
// consent refusals and the account's e-mail from the id token.
//
// The connection itself is in calendar_connect.hpp. Everything here blocks
// its calling thread for the requests it makes and is safe from any thread;
// see calendar_account.hpp for the locks.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/calendar_account.hpp"
#include "online/calendar_http.hpp"
#include "online/calendar_records.hpp"

namespace tidemark {

class Engine;

// Status with `available` = a Google client id is configured.
CalendarStatus google_calendar_status(Engine& engine);

// Forgets the access token, then the refresh token, e-mail and expired mark.
std::expected<void, std::string> disconnect_google_calendar(Engine& engine);

// The token endpoint and Calendar API client of the configured addresses.
std::expected<std::unique_ptr<CalendarHttp>, std::string> google_http();

// A refused token request: expired for "invalid_grant"; the message is
// "error_description", else "Google turned the sign-in down.".
TokenError read_google_token_error(const nlohmann::json& reply);

// The sentence for a refused consent or code exchange.
std::string google_consent_error(std::string_view error, std::string_view description);

// The "email" of an id token's payload, read without checking its signature
// (it comes straight from the token endpoint); nothing when it cannot be read.
std::optional<std::string> email_from_id_token(std::string_view id_token);

// The day [day_start, day_start + 86400) of the primary calendar: one page of
// at most 100 events, cancelled, free, declined and all-day events left out.
std::expected<std::vector<Meeting>, std::string> fetch_google_meetings(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    std::string_view client_secret, int64_t day_start, int64_t offset);

// The meetings of one events page, in the order received.
std::vector<Meeting> read_google_events(const nlohmann::json& reply, const std::vector<Rule>& rules,
                                        int64_t day_start, int64_t offset);

}  // namespace tidemark
