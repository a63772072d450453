// What the engine keeps for the online services and the tray: the calendar
// sign-ins, the live-status keys, and which clients the user may pick while
// signed in to a business.
//
// Functions over a `Store&` whose caller holds the engine's lock; each
// returns its result or the failing store operation's sentence. Operations
// that write several keys write them in one transaction, so a failure part
// way leaves none of them changed. None of them makes a network request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.hpp"
#include "store/store.hpp"

namespace tidemark {

inline constexpr std::string_view kCalendarRefresh = "calendar_refresh";
inline constexpr std::string_view kCalendarEmail = "calendar_email";
inline constexpr std::string_view kCalendarExpired = "calendar_expired";
inline constexpr std::string_view kGoogleRefresh = "google_refresh";
inline constexpr std::string_view kGoogleEmail = "google_email";
inline constexpr std::string_view kGoogleExpired = "google_expired";
inline constexpr std::string_view kLiveShare = "live_share";
inline constexpr std::string_view kLiveState = "live_state";
inline constexpr std::string_view kLiveClientId = "live_client_id";
inline constexpr std::string_view kLiveClientName = "live_client_name";
inline constexpr std::string_view kLiveSince = "live_since";
inline constexpr std::string_view kLiveSentAt = "live_sent_at";
inline constexpr std::string_view kLiveTryAt = "live_try_at";

// The live status last sent, as the page shows it.
struct LiveStatus {
    bool on = false;                         // sharing switched on
    std::optional<std::string> state;        // as stored
    std::optional<std::string> client_name;  // none when unset or empty
    std::optional<int64_t> since;            // none when unset or not an integer
    std::optional<int64_t> sent_at;          // likewise
    bool operator==(const LiveStatus&) const = default;
};

// A live state as sent.
struct LiveSent {
    std::string state;
    std::string client_id;    // empty when the state names no client
    std::string client_name;  // likewise
    int64_t since = 0;
    int64_t sent_at = 0;
};

// The clients the user may pick: all of them when signed out; when signed in,
// the non-billable pseudo-clients and the clients of the chosen business
// (org id equal byte for byte). The order stays.
std::vector<Client> clients_for_session(std::vector<Client> clients,
                                        const std::optional<Session>& session);

// Stores a calendar's refresh token (protected and hex-encoded by the caller)
// and account e-mail, and forgets that it had expired.
DbResult<void> save_calendar_sign_in(Store& store, std::string_view refresh,
                                     std::string_view email);
DbResult<void> save_google_sign_in(Store& store, std::string_view refresh, std::string_view email);
// Forgets a calendar's refresh token, account e-mail and expired mark.
DbResult<void> forget_calendar_sign_in(Store& store);
DbResult<void> forget_google_sign_in(Store& store);

// Sharing is off only when `live_share` is exactly "off".
DbResult<bool> live_share_on(Store& store);
DbResult<LiveStatus> live_status(Store& store, bool on);
// Records a live state the server accepted and forgets the pending attempt.
DbResult<void> save_live_sent(Store& store, const LiveSent& sent);
// Forgets every live-status key.
DbResult<void> clear_live_keys(Store& store);

}  // namespace tidemark
