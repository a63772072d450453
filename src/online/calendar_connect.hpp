// Connecting a calendar: the browser consent (OAuth 2.0 authorization code
// with PKCE, answered on a one-shot loopback listener), trading the code for
// tokens, finding the account's e-mail, and keeping the sign-in.
//
// A connect blocks its thread until the browser comes back (at most
// `timeout`, or until `cancel` is set) and for the requests after it. It
// stores nothing unless it succeeds; the access token is kept in memory only
// once the sign-in is stored. Safe from any thread; a connect owns its
// listener, which is closed whatever the outcome.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "online/browser_opener.hpp"
#include "online/calendar_http.hpp"
#include "online/calendar_records.hpp"
#include "platform/token_protection.hpp"

namespace tidemark {

class Engine;

// How long a connect waits for the browser.
inline constexpr std::chrono::milliseconds kConnectWait{300'000};

// Connects the Microsoft calendar of the account the user picks in the browser.
std::expected<CalendarStatus, std::string> connect_microsoft_calendar(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout);

// Connects the Google calendar; `client_secret` is sent even when empty.
std::expected<CalendarStatus, std::string> connect_google_calendar(
    Engine& engine, TokenProtection& protection, CalendarHttp& http, std::string_view client_id,
    std::string_view client_secret, const BrowserOpener& opener, const std::atomic<bool>& cancel,
    std::chrono::milliseconds timeout);

// The blocking tasks of the connect commands: the configured application and
// addresses, the user's token protection, and a wait of kConnectWait.
std::expected<CalendarStatus, std::string> microsoft_connect_task(Engine& engine,
                                                                  const BrowserOpener& opener,
                                                                  const std::atomic<bool>& cancel);
std::expected<CalendarStatus, std::string> google_connect_task(Engine& engine,
                                                               const BrowserOpener& opener,
                                                               const std::atomic<bool>& cancel);

}  // namespace tidemark
