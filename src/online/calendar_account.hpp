// What the Microsoft and Google calendars have in common: the stored sign-in
// (refresh token sealed for the user, account e-mail, expired mark) read and
// forgotten through the Engine, the access token kept in memory, trading the
// refresh token for a new access token, and turning an event into a
// `Meeting` with the client the rules suggest.
//
// Locking: the Engine's lock is taken only inside each Engine operation and
// each slot's own lock only to read, replace or empty it; neither is held
// during a request, and never both at once. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/calendar_http.hpp"
#include "online/calendar_records.hpp"
#include "platform/token_protection.hpp"
#include "rules/rule.hpp"

namespace tidemark {

class Engine;

enum class CalendarKind { microsoft, google };

// Sentences both calendars give.
inline constexpr std::string_view kCalendarNotConnected = "Your calendar is not connected.";
inline constexpr std::string_view kConnectCalendarAgain = "Connect your calendar again.";
inline constexpr std::string_view kCalendarOtherAccount =
    "Your calendar was connected on another computer or Windows account. Connect it again here.";
inline constexpr std::string_view kCouldNotGetReady =
    "Could not get ready to connect on this computer.";
inline constexpr std::string_view kCouldNotOpenBrowser = "Could not open your browser.";
inline constexpr std::string_view kNotFromThisTidemark =
    "That did not come from this Tidemark. Try again.";
inline constexpr std::string_view kPermissionTurnedDown =
    "Your calendar was not connected: the permission was turned down.";

// A provider's access token in memory, with the instant (monotonic clock)
// until which it may be used. Emptying the slot also starts a new
// generation, so that a refresh begun before a disconnect cannot put its
// token back afterwards.
class AccessTokenSlot {
  public:
    using Clock = std::chrono::steady_clock;

    // The token while it is usable.
    std::optional<std::string> usable() const;
    uint64_t generation() const;
    // Keeps `token` for `lifetime` from now, in a new generation: a refresh
    // begun before a new connection cannot overwrite its token.
    void store(std::string token, std::chrono::seconds lifetime);
    // The same, only while the slot is still in `generation`; answers
    // whether it kept the token.
    bool store_if(uint64_t generation, std::string token, std::chrono::seconds lifetime);
    void clear();

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> token_;
    Clock::time_point until_{};
    uint64_t generation_ = 0;
};

// The process's one slot for each provider.
AccessTokenSlot& access_token_slot(CalendarKind kind);

// How long a token reply's access token may be used: "expires_in" less two
// minutes, none when that is below two minutes, 3480 s when "expires_in" is
// missing or not a non-negative integer.
std::chrono::seconds token_lifetime(const nlohmann::json& reply);

// The reply's member when it is a text.
std::optional<std::string> json_text(const nlohmann::json& object, std::string_view key);

// A service's own words as one line of at most 200 characters: runs of
// white space (line breaks included) become one blank, the ends are
// trimmed, and a longer text is cut with "…".
std::string service_line(std::string_view text);

// Up to the first line feed, a carriage return before it dropped.
std::string_view first_line(std::string_view text);

// `bytes` random bytes as lowercase hex; refused when the system's random
// source fails, since a guessable PKCE verifier or state is no protection.
std::expected<std::string, std::string> random_hex(size_t bytes);

// One stored calendar setting; a store error reads as none.
std::optional<std::string> calendar_setting(Engine& engine, std::string_view key);

// The status of a calendar from what is stored.
CalendarStatus calendar_status(Engine& engine, CalendarKind kind, bool available);

// Empties the access-token slot and deletes the refresh token, e-mail and
// expired mark in one step; the store's sentence when that fails, in which
// case nothing was deleted.
std::expected<void, std::string> disconnect_calendar(Engine& engine, CalendarKind kind);

// Keeps the refresh token and e-mail of a new connection, forgetting any
// expired mark, then puts its access token in the slot.
std::expected<void, std::string> save_calendar_connection(
    Engine& engine, TokenProtection& protection, CalendarKind kind, std::string_view refresh_token,
    std::string_view email, std::string access_token, std::chrono::seconds lifetime);

// A refused token request as the user is told: whether the stored sign-in
// ran out, and the sentence.
struct TokenError {
    bool expired = false;
    std::string message;
};

// How a provider's token endpoint speaks.
struct TokenRules {
    TokenError (*read_error)(const nlohmann::json& reply);
    std::string_view no_access;  // the reply held no access token
    // The provider may hand out a new refresh token with each refresh, which
    // then replaces the stored one.
    bool keeps_rotated_refresh = false;
};

// An access token for a fetch: the slot's while usable; else the stored
// refresh token is traded for a new one (`refresh_pairs` of the token in
// the clear is the request). A refused refresh that means the sign-in ran
// out marks the calendar expired. Fails with the user's sentence.
std::expected<std::string, std::string> calendar_access_token(
    Engine& engine, TokenProtection& protection, CalendarKind kind, CalendarHttp& http,
    const TokenRules& rules,
    const std::function<FormPairs(std::string_view refresh)>& refresh_pairs);

// The sentence for an API answer other than 200. A 401 also empties the
// slot, so that the next fetch trades the refresh token again.
std::string calendar_api_refusal(CalendarKind kind, const ApiAnswer& answer);

// The title of an event: the text trimmed, "(no title)" when blank or not a text.
std::string meeting_title(const nlohmann::json& text);

// A meeting of the day [day_start, day_start + 86400): the suggested client
// is the rules' for a "Calendar" stretch with the title starting at `start`,
// and the times are clipped to the day. The rules' days and time windows are
// read at `offset`.
Meeting day_meeting(const std::vector<Rule>& rules, std::string id, std::string title,
                    int64_t start, int64_t end, bool online, int64_t day_start, int64_t offset);

}  // namespace tidemark
