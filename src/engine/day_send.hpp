// What the engine gives and keeps for sending a day to the business server:
// the day's inputs, gathered in one locked read, and the rule that turns the
// server's answer into the day's stored send state and the sentence the
// user reads for it.
//
// Plain values and pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_reply.hpp"
#include "engine/session.hpp"
#include "store/records.hpp"

namespace tidemark {

// Everything a day's payload is built and judged from, read at one moment.
struct DaySendInputs {
    std::vector<ActivitySample> samples;  // the day's live stretches, by start
    bool has_confirmed = false;           // some stretch has a client and is confirmed
    std::optional<Session> session;       // with its token; none when signed out
    std::optional<DaySync> day_sync;      // none before the first attempt
    // Every client, read only when the day has confirmed time and a sign-in
    // exists (the payload is built only then); empty otherwise.
    std::vector<Client> clients;
    std::string date;  // the day's local date, "YYYY-MM-DD"
};

inline constexpr std::string_view kDayUnreachable =
    "Could not reach Marrowfen. Your day is kept here and will be sent when you are back online.";
inline constexpr std::string_view kDaySignInAgain =
    "Please sign in again. Your day is kept and will be sent after.";
inline constexpr std::string_view kDayServerBusy =
    "Marrowfen is busy right now. Tidemark will try again.";
inline constexpr std::string_view kDayRefused = "Your business could not take this day.";
inline constexpr std::string_view kDayNoKey =
    "Tidemark could not make a safe key to send this day. It is kept and will be tried again.";

// What one answer to a day's send comes to.
struct DaySendOutcome {
    bool sent = false;        // exactly status 200
    bool signed_out = false;  // 401: the session token is to be deleted
    std::string error;        // the sentence stored when not sent
    bool permanent = false;   // refused for good: not tried again unless forced
};

// Status 200 is sent; no answer, 401, 409 "still being done", 429 and 5xx
// are temporary; every other status is a permanent refusal with the
// server's "error" text or kDayRefused.
DaySendOutcome day_send_outcome(const ApiReply& reply);

}  // namespace tidemark
