#include "fake_server/calendar_routes.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/json.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kMs = "/ms";
constexpr std::string_view kGoogle = "/google";

struct FakeEvent {
    std::string id;
    std::string title;
    int64_t start = 0;
    int64_t end = 0;
    std::string status = "busy";  // cancelled, allDay, declined, free, tentative
    bool online = false;
};

// A code handed to the browser, waiting to be exchanged.
struct Grant {
    std::string challenge;
    std::string redirect_uri;
    std::string client_id;
};

struct Provider {
    bool google = false;
    std::optional<std::string> authorize_error;
    std::string authorize_error_description;
    std::optional<std::string> refresh_error;
    int64_t expires_in = 3600;
    std::optional<std::string> email;
    std::optional<std::string> client_secret;  // none: any non-empty one
    std::optional<std::vector<FakeEvent>> events;
    std::map<std::string, Grant> codes;
    std::map<std::string, int64_t> access_until;  // token -> Unix second it ends
    std::vector<std::string> refresh_tokens;      // the ones still good
    int next = 1;
};

int64_t now_secs() { return static_cast<int64_t>(std::time(nullptr)); }

std::string utc_fields(int64_t t) {
    const std::time_t secs = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string utc_date(int64_t t) { return utc_fields(t).substr(0, 10); }

// "YYYY-MM-DDTHH:MM:SSZ" (what the program sends) as Unix seconds.
std::optional<int64_t> parse_window_time(const std::string& text) {
    std::tm tm{};
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&tm));
}

// The built-in day: the same kinds of events around any window asked for.
std::vector<FakeEvent> built_in_day(int64_t s, bool google) {
    constexpr int64_t h = 3600;
    if (!google) {
        return {
            {"ms-late", "Late deploy", s - h, s + h, "busy", false},
            {"ms-acme", "Acme planning", s + 9 * h, s + 10 * h, "busy", true},
            {"ms-standup", "Team standup", s + 10 * h, s + 10 * h + 900, "busy", true},
            {"ms-cancel", "Old review", s + 11 * h, s + 12 * h, "cancelled", false},
            {"ms-holiday", "Holiday", s, s + 24 * h, "allDay", false},
            {"ms-lunch", "Maybe lunch", s + 12 * h, s + 12 * h + 1800, "tentative", false},
            {"ms-pitch", "Vendor pitch", s + 13 * h, s + 14 * h, "declined", false},
            {"ms-focus", "Focus time", s + 14 * h, s + 16 * h, "free", false},
            {"ms-design", "Design sync", s + 15 * h, s + 16 * h, "busy", true},
        };
    }
    return {
        {"design", "Design sync", s + 15 * h, s + 16 * h, "busy", true},
        {"bluebird", "Bluebird call", s + 16 * h, s + 16 * h + 1800, "busy", false},
        {"gone", "Dropped sync", s + 17 * h, s + 18 * h, "cancelled", false},
        {"birthday", "Birthday", s, s + 24 * h, "allDay", false},
        {"declined", "Sales review", s + 18 * h, s + 19 * h, "declined", false},
        {"gym", "Gym", s + 19 * h, s + 20 * h, "free", false},
        {"night", "Night shift handover", s + 23 * h, s + 25 * h, "busy", false},
    };
}

nlohmann::json graph_event(const FakeEvent& e) {
    const bool all_day = e.status == "allDay";
    // Graph writes seven fractional digits; all-day events run midnight to midnight.
    auto when = [&](int64_t t) {
        return nlohmann::json{
            {"dateTime", (all_day ? utc_date(t) + "T00:00:00" : utc_fields(t)) + ".0000000"},
            {"timeZone", "UTC"}};
    };
    const char* show_as = e.status == "free"        ? "free"
                          : e.status == "tentative" ? "tentative"
                                                    : "busy";
    return {{"id", e.id},
            {"subject", e.title},
            {"start", when(e.start)},
            {"end", when(e.end)},
            {"isAllDay", all_day},
            {"isCancelled", e.status == "cancelled"},
            {"showAs", show_as},
            {"isOnlineMeeting", e.online},
            {"responseStatus",
             {{"response", e.status == "declined" ? "declined" : "accepted"},
              {"time", "0001-01-01T00:00:00Z"}}}};
}

nlohmann::json google_event(const FakeEvent& e) {
    nlohmann::json event = {{"id", e.id}, {"summary", e.title}};
    if (e.status == "allDay") {
        event["start"] = {{"date", utc_date(e.start)}};
        event["end"] = {{"date", utc_date(e.end)}};
    } else {
        // An hour east of UTC, as a calendar kept in Central European time writes it.
        event["start"] = {{"dateTime", utc_fields(e.start + 3600) + "+01:00"}};
        event["end"] = {{"dateTime", utc_fields(e.end) + ".000Z"}};
    }
    event["status"] = e.status == "cancelled" ? "cancelled" : "confirmed";
    if (e.status == "free") event["transparency"] = "transparent";
    event["attendees"] = {{{"email", "someone@example.com"}, {"responseStatus", "accepted"}},
                          {{"email", "me@example.com"},
                           {"self", true},
                           {"responseStatus", e.status == "declined" ? "declined" : "accepted"}}};
    if (e.online) event["hangoutLink"] = "https://meet.example.com/abc-defg-hij";
    return event;
}

std::optional<std::string> param(const httplib::Params& params, const std::string& key) {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

void reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(dump_json(body), "application/json");
}

std::string append_query(const std::string& base, const std::string& query) {
    return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string q(const std::string& text) { return httplib::detail::encode_query_param(text); }

}  // namespace

struct CalendarRoutes::Impl {
    std::mutex mu;
    Provider ms;
    Provider google;

    Impl() {
        google.google = true;
        ms.email = "sam@contoso.example";
        google.email = "sam.doe@gmail.example";
    }

    void control(const httplib::Request& req, httplib::Response& res);
    void authorize(Provider& p, const httplib::Request& req, httplib::Response& res);
    void token(Provider& p, const httplib::Request& req, httplib::Response& res);
    bool authorised(Provider& p, const httplib::Request& req);
    void events(Provider& p, const httplib::Request& req, httplib::Response& res);
    std::string issue(Provider& p, std::string_view kind);
};

std::string CalendarRoutes::Impl::issue(Provider& p, std::string_view kind) {
    return std::string(p.google ? "g-" : "ms-") + std::string(kind) + "-" +
           std::to_string(p.next++);
}

void CalendarRoutes::Impl::control(const httplib::Request& req, httplib::Response& res) {
    auto spec = parse_json(req.body);
    if (!spec || !spec->is_object() || !spec->contains("provider"))
        return reply(res, 400, {{"error", "Say which \"provider\"."}});
    const std::string which = spec->value("provider", "");
    if (which != "ms" && which != "google")
        return reply(res, 400, {{"error", "The provider is \"ms\" or \"google\"."}});
    Provider& p = which == "ms" ? ms : google;
    auto text_or_none = [&](const char* key, std::optional<std::string>& into) {
        if (!spec->contains(key)) return;
        const auto& v = (*spec)[key];
        if (v.is_string() && !v.get<std::string>().empty()) {
            into = v.get<std::string>();
        } else {
            into.reset();
        }
    };
    text_or_none("authorizeError", p.authorize_error);
    text_or_none("refreshError", p.refresh_error);
    text_or_none("email", p.email);
    text_or_none("clientSecret", p.client_secret);
    if (spec->contains("authorizeErrorDescription"))
        p.authorize_error_description = spec->value("authorizeErrorDescription", "");
    if (spec->contains("expiresIn")) p.expires_in = spec->value("expiresIn", int64_t{3600});
    if (auto list = spec->find("events"); list != spec->end() && list->is_array()) {
        std::vector<FakeEvent> events;
        for (const auto& e : *list) {
            if (!e.is_object()) continue;
            events.push_back({e.value("id", ""), e.value("title", ""), e.value("start", int64_t{0}),
                              e.value("end", int64_t{0}), e.value("status", "busy"),
                              e.value("online", false)});
        }
        p.events = std::move(events);
    }
    res.status = 204;
}

void CalendarRoutes::Impl::authorize(Provider& p, const httplib::Request& req,
                                     httplib::Response& res) {
    const auto redirect = param(req.params, "redirect_uri");
    const auto state = param(req.params, "state");
    const auto challenge = param(req.params, "code_challenge");
    const auto client = param(req.params, "client_id");
    const bool ok = redirect && redirect->starts_with("http://127.0.0.1:") && state &&
                    !state->empty() && challenge && challenge->size() == 43 && client &&
                    !client->empty() && param(req.params, "code_challenge_method") == "S256" &&
                    param(req.params, "response_type") == "code";
    if (!ok) {
        res.status = 400;
        res.set_content("<p>That sign-in request is not complete.</p>", "text/html");
        return;
    }
    std::string query;
    if (p.authorize_error) {
        query = "error=" + q(*p.authorize_error) +
                "&error_description=" + q(p.authorize_error_description) + "&state=" + q(*state);
    } else {
        const std::string code = issue(p, "code");
        p.codes[code] = {*challenge, *redirect, *client};
        query = "code=" + q(code) + "&state=" + q(*state);
    }
    res.set_redirect(append_query(*redirect, query), 302);
}

void CalendarRoutes::Impl::token(Provider& p, const httplib::Request& req, httplib::Response& res) {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    auto refuse = [&](std::string error, std::string description) {
        reply(res, 400,
              {{"error", std::move(error)}, {"error_description", std::move(description)}});
    };
    if (p.google) {
        const auto secret = param(form, "client_secret");
        if (!secret || secret->empty() || (p.client_secret && *secret != *p.client_secret))
            return refuse("invalid_client", "The OAuth client was not found.");
    }
    const auto grant = param(form, "grant_type");
    nlohmann::json body;
    if (grant == "authorization_code") {
        const auto code = param(form, "code");
        auto it = code ? p.codes.find(*code) : p.codes.end();
        if (it == p.codes.end()) return refuse("invalid_grant", "The code is not valid.");
        const Grant g = it->second;
        p.codes.erase(it);
        const auto verifier = param(form, "code_verifier").value_or("");
        const auto digest = sha256(verifier);
        const std::string expected =
            base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), 32));
        if (expected != g.challenge)
            return refuse("invalid_grant", "The code verifier does not match the challenge.");
        if (param(form, "redirect_uri") != g.redirect_uri ||
            param(form, "client_id") != g.client_id)
            return refuse("invalid_grant", "The redirect address does not match.");
        const std::string refresh = issue(p, "refresh");
        p.refresh_tokens.push_back(refresh);
        body["refresh_token"] = refresh;
        if (p.google) {
            nlohmann::json claims = {{"sub", "1234"}};
            if (p.email) claims["email"] = *p.email;
            body["id_token"] =
                "eyJhbGciOiJSUzI1NiJ9." + base64url_encode(dump_json(claims)) + ".sig";
        }
    } else if (grant == "refresh_token") {
        if (p.refresh_error)
            return refuse(*p.refresh_error,
                          "The refresh token has expired or been revoked.\r\nTrace ID: 1");
        const auto refresh = param(form, "refresh_token").value_or("");
        auto it = std::find(p.refresh_tokens.begin(), p.refresh_tokens.end(), refresh);
        if (it == p.refresh_tokens.end())
            return refuse("invalid_grant", "The refresh token is not valid.");
        if (!p.google) {
            *it = issue(p, "refresh");
            body["refresh_token"] = *it;
        }
    } else {
        return refuse("unsupported_grant_type", "That grant type is not supported.");
    }
    const std::string access = issue(p, "access");
    p.access_until[access] = now_secs() + p.expires_in;
    body["access_token"] = access;
    body["token_type"] = "Bearer";
    body["expires_in"] = p.expires_in;
    reply(res, 200, body);
}

bool CalendarRoutes::Impl::authorised(Provider& p, const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with("Bearer ")) return false;
    auto it = p.access_until.find(header.substr(7));
    return it != p.access_until.end() && now_secs() < it->second;
}

void CalendarRoutes::Impl::events(Provider& p, const httplib::Request& req,
                                  httplib::Response& res) {
    const auto from =
        parse_window_time(param(req.params, p.google ? "timeMin" : "startDateTime").value_or(""));
    const auto to =
        parse_window_time(param(req.params, p.google ? "timeMax" : "endDateTime").value_or(""));
    if (!from || !to || *to <= *from)
        return reply(res, 400,
                     {{"error", {{"code", "BadRequest"}, {"message", "Give the window."}}}});
    const std::vector<FakeEvent> all = p.events ? *p.events : built_in_day(*from, p.google);
    nlohmann::json list = nlohmann::json::array();
    for (const FakeEvent& e : all) {
        if (e.end <= *from || e.start >= *to) continue;
        list.push_back(p.google ? google_event(e) : graph_event(e));
    }
    if (p.google) {
        reply(res, 200,
              {{"kind", "calendar#events"}, {"items", list}, {"nextPageToken", "page-2"}});
    } else {
        reply(res, 200,
              {{"value", list},
               {"@odata.nextLink",
                "http://" + req.get_header_value("Host") + "/ms/graph/me/calendarView?$skip=100"}});
    }
}

CalendarRoutes::CalendarRoutes() : impl_(std::make_unique<Impl>()) {}
CalendarRoutes::~CalendarRoutes() = default;

bool CalendarRoutes::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    const std::string& m = req.method;
    std::lock_guard lock(impl_->mu);
    if (path == "/_fake/calendar" && m == "POST") {
        impl_->control(req, res);
        return true;
    }
    Impl& s = *impl_;
    if (path.starts_with(kMs)) {
        const std::string route = path.substr(kMs.size());
        if (route == "/common/oauth2/v2.0/authorize" && m == "GET") {
            s.authorize(s.ms, req, res);
        } else if (route == "/common/oauth2/v2.0/token" && m == "POST") {
            s.token(s.ms, req, res);
        } else if (!s.authorised(s.ms, req)) {
            reply(res, 401,
                  {{"error",
                    {{"code", "InvalidAuthenticationToken"},
                     {"message", "Access token has expired or is not yet valid."}}}});
        } else if (route == "/graph/me" && m == "GET") {
            reply(res, 200,
                  {{"displayName", "Sam Doe"},
                   {"mail", s.ms.email ? nlohmann::json(*s.ms.email) : nlohmann::json()},
                   {"userPrincipalName", "sam.doe@contoso.example"}});
        } else if (route == "/graph/me/calendarView" && m == "GET") {
            s.events(s.ms, req, res);
        } else {
            return false;
        }
        return true;
    }
    if (path.starts_with(kGoogle)) {
        const std::string route = path.substr(kGoogle.size());
        if (route == "/o/oauth2/v2/auth" && m == "GET") {
            s.authorize(s.google, req, res);
        } else if (route == "/token" && m == "POST") {
            s.token(s.google, req, res);
        } else if (route == "/calendar/v3/calendars/primary/events" && m == "GET") {
            if (!s.authorised(s.google, req)) {
                reply(res, 401, {{"error", {{"code", 401}, {"message", "Invalid Credentials"}}}});
            } else {
                s.events(s.google, req, res);
            }
        } else {
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace tidemark
