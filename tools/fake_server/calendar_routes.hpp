// The fake calendar services: a Microsoft-style and a Google-style identity
// provider and calendar API, for tests and for trying the program.
//
// Under the fake server's base address:
//   /ms/common/oauth2/v2.0/authorize and /token, /ms/graph/me and
//   /ms/graph/me/calendarView (point TIDEMARK_MS_LOGIN_URL at BASE/ms and
//   TIDEMARK_MS_GRAPH_URL at BASE/ms/graph);
//   /google/o/oauth2/v2/auth, /google/token and
//   /google/calendar/v3/calendars/primary/events (point
//   TIDEMARK_GOOGLE_ACCOUNTS_URL, TIDEMARK_GOOGLE_OAUTH_URL and
//   TIDEMARK_GOOGLE_API_URL at BASE/google).
//
// The authorize pages redirect at once to the loopback return address with
// a code and the state (or with a scripted error). The token endpoints check
// the PKCE verifier against the challenge, the return address and, for
// Google, the client secret (any non-empty one unless scripted); Microsoft
// rotates refresh tokens, Google does not. The event lists hold, for any day
// asked for, what real calendars return: cancelled, all-day, declined and
// free events, one crossing midnight, times with seven-digit fractions
// (Microsoft) and with offsets (Google), a meeting found in both calendars,
// and a next-page link that is never needed.
//
// POST /_fake/calendar with {"provider": "ms" or "google", and any of
// "authorizeError", "authorizeErrorDescription" (the next redirects carry
// them; "" stops), "refreshError" (refreshes are refused with it; "" stops),
// "expiresIn" (access-token lifetime in seconds), "email" (the account's;
// null: none), "clientSecret" (the one Google's token endpoint wants),
// "events" (a list of {"id", "title", "start", "end" (Unix seconds),
// "status": "busy", "cancelled", "allDay", "declined", "free" or
// "tentative", "online"} that replaces the built-in day, kept to the
// window asked for)} changes how that provider answers.
//
// Safe from any thread.
#pragma once

#include <httplib.h>

#include <memory>

namespace tidemark {

class CalendarRoutes {
  public:
    CalendarRoutes();
    ~CalendarRoutes();
    // Answers a request for the fake calendar services or their control;
    // false when the path belongs to neither.
    bool handle(const httplib::Request& req, httplib::Response& res);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tidemark
