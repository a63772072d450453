// Reading a day from each calendar over a scripted transport and a real
// Engine: trading the refresh token, what becomes a meeting, and what the
// stored sign-in looks like after each kind of answer.
#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "online/calendar_account.hpp"
#include "online/google_calendar.hpp"
#include "online/microsoft_calendar.hpp"
#include "online/time_text.hpp"
#include "rules/rule_rows.hpp"
#include "scripted_calendar_http.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

constexpr int64_t kDay = 1772409600;  // 2026-03-02T00:00:00Z
constexpr int64_t kH = 3600;

class CalendarFetch : public EngineTest {
  protected:
    void SetUp() override {
        access_token_slot(CalendarKind::microsoft).clear();
        access_token_slot(CalendarKind::google).clear();
    }
    void TearDown() override { SetUp(); }

    void connect(CalendarKind kind, std::string_view refresh) {
        set(kind == CalendarKind::microsoft ? kCalendarRefresh : kGoogleRefresh,
            protect_secret(protection_, refresh).value());
    }
    std::optional<std::string> stored(std::string_view key) { return ok(side().get_setting(key)); }
    std::optional<std::string> stored_refresh(std::string_view key) {
        auto sealed = stored(key);
        if (!sealed) return std::nullopt;
        return unprotect_secret(protection_, *sealed).value();
    }
    int64_t acme_meeting_rule() {
        const int64_t acme = ok(side().add_client_named("Acme")).id;
        Rule rule;
        rule.kind = RuleKind::Meeting;
        rule.pattern = "acme";
        rule.client_id = acme;
        ok(write_rule(side(), rule));
        return acme;
    }
    std::expected<std::vector<Meeting>, std::string> fetch_ms() {
        return fetch_microsoft_meetings(engine(), protection_, http, "ms-app", kDay, kUtc);
    }
    std::expected<std::vector<Meeting>, std::string> fetch_google() {
        return fetch_google_meetings(engine(), protection_, http, "g-app", "", kDay, kUtc);
    }

    ScriptedCalendarHttp http;
};

std::string graph_time(int64_t t, const char* fraction = ".0000000") {
    return format_utc_iso(t).substr(0, 19) + fraction;
}

nlohmann::json graph_event(const char* id, nlohmann::json subject, int64_t start, int64_t end,
                           nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json e = {{"id", id},
                        {"subject", std::move(subject)},
                        {"start", {{"dateTime", graph_time(start)}, {"timeZone", "UTC"}}},
                        {"end", {{"dateTime", graph_time(end)}, {"timeZone", "UTC"}}}};
    e.update(extra);
    return e;
}

}  // namespace

TEST_F(CalendarFetch, MicrosoftTradesTheRefreshTokenKeepsTheRotatedOneAndReadsTheDay) {
    const int64_t acme = acme_meeting_rule();
    connect(CalendarKind::microsoft, "ref-1");
    nlohmann::json value = nlohmann::json::array({
        graph_event("late", "Late deploy", kDay - kH, kDay + kH),
        graph_event("acme", "  Acme planning ", kDay + 9 * kH, kDay + 10 * kH,
                    {{"isOnlineMeeting", true}, {"showAs", "busy"}}),
        graph_event("tent", "Maybe lunch", kDay + 12 * kH, kDay + 13 * kH,
                    {{"showAs", "tentative"}}),
        graph_event("gone", "Old review", kDay + 11 * kH, kDay + 12 * kH, {{"isCancelled", true}}),
        graph_event("hol", "Holiday", kDay, kDay + 24 * kH, {{"isAllDay", true}}),
        graph_event("no", "Pitch", kDay + 13 * kH, kDay + 14 * kH,
                    {{"responseStatus", {{"response", "declined"}}}, {"showAs", "busy"}}),
        graph_event("free", "Focus", kDay + 14 * kH, kDay + 15 * kH, {{"showAs", "free"}}),
        graph_event("zero", "Nothing", kDay + 15 * kH, kDay + 15 * kH),
        graph_event("blank", "   ", kDay + 16 * kH, kDay + 17 * kH),
        graph_event("nosubject", nullptr, kDay + 17 * kH, kDay + 18 * kH),
        graph_event("night", "Night", kDay + 23 * kH, kDay + 26 * kH),
        {{"subject", "No id"},
         {"start", {{"dateTime", graph_time(kDay + 20 * kH)}}},
         {"end", {{"dateTime", graph_time(kDay + 21 * kH)}}}},
    });
    http.replies = {
        calendar_answer(200,
                        R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":3599})"),
        ApiAnswer{200, {{"value", value}, {"@odata.nextLink", "https://graph/next"}}},
    };

    auto meetings = fetch_ms();
    ASSERT_TRUE(meetings) << meetings.error();
    const std::vector<Meeting> want = {
        {"late", "Late deploy", kDay, kDay + kH, false, std::nullopt},
        {"acme", "Acme planning", kDay + 9 * kH, kDay + 10 * kH, true, acme},
        {"tent", "Maybe lunch", kDay + 12 * kH, kDay + 13 * kH, false, std::nullopt},
        {"blank", "(no title)", kDay + 16 * kH, kDay + 17 * kH, false, std::nullopt},
        {"nosubject", "(no title)", kDay + 17 * kH, kDay + 18 * kH, false, std::nullopt},
        {"night", "Night", kDay + 23 * kH, kDay + 24 * kH, false, std::nullopt},
        {"", "No id", kDay + 20 * kH, kDay + 21 * kH, false, std::nullopt},
    };
    EXPECT_EQ(*meetings, want);

    ASSERT_EQ(http.sent.size(), 2u);
    EXPECT_EQ(http.sent[0].pairs, (FormPairs{{"client_id", "ms-app"},
                                             {"grant_type", "refresh_token"},
                                             {"refresh_token", "ref-1"},
                                             {"scope", std::string(kMicrosoftScope)}}));
    EXPECT_EQ(http.sent[1].path, "/me/calendarView");
    EXPECT_EQ(http.sent[1].access_token, "acc-2");
    EXPECT_EQ(http.sent[1].pairs[0],
              (std::pair<std::string, std::string>{"startDateTime", "2026-03-02T00:00:00Z"}));
    EXPECT_EQ(http.sent[1].pairs[1],
              (std::pair<std::string, std::string>{"endDateTime", "2026-03-03T00:00:00Z"}));
    EXPECT_EQ(stored_refresh(kCalendarRefresh), "ref-2");

    // The access token is used while it lasts: no second refresh.
    http.replies = {ApiAnswer{200, {{"value", nlohmann::json::array()}}}};
    ASSERT_TRUE(fetch_ms());
    ASSERT_EQ(http.sent.size(), 3u);
    EXPECT_FALSE(http.sent[2].token);
}

TEST_F(CalendarFetch, AnswersThatEndAFetch) {
    struct Case {
        const char* name;
        CalendarKind kind;
        std::vector<ApiReply> replies;
        std::string error;
        bool marks_expired;
        bool token_kept = false;  // the access token stays for the next fetch
    };
    const std::vector<Case> cases = {
        {"refresh refused as expired",
         CalendarKind::microsoft,
         {calendar_answer(400, R"({"error":"invalid_grant","error_description":"AADSTS70008"})")},
         "Connect your calendar again.",
         true},
        {"refresh refused otherwise",
         CalendarKind::microsoft,
         {calendar_answer(400, R"({"error":"invalid_request"})")},
         "Microsoft turned the sign-in down.",
         false},
        {"token endpoint unreachable",
         CalendarKind::microsoft,
         {std::unexpected(
             std::string("Could not reach Microsoft. Check the internet connection."))},
         "Could not reach Microsoft. Check the internet connection.",
         false},
        {"no access token",
         CalendarKind::microsoft,
         {calendar_answer(200, R"({"expires_in":3600})")},
         "Microsoft sent no access.",
         false},
        {"calendar busy",
         CalendarKind::microsoft,
         {calendar_answer(200, R"({"access_token":"a"})"),
          calendar_answer(500, R"({"error":{"code":"x","message":"Server\nbusy"}})")},
         "Your calendar said: Server busy",
         false,
         true},
        {"calendar says nothing",
         CalendarKind::google,
         {calendar_answer(200, R"({"access_token":"a"})"), calendar_answer(503, "")},
         "Your calendar said: it did not say why",
         false,
         true},
        {"google refresh refused",
         CalendarKind::google,
         {calendar_answer(400, R"({"error":"invalid_grant"})")},
         "Connect your calendar again.",
         true},
        {"calendar 401",
         CalendarKind::google,
         {calendar_answer(200, R"({"access_token":"a"})"), calendar_answer(401, "")},
         "Connect your calendar again.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const bool ms = c.kind == CalendarKind::microsoft;
        const std::string_view expired_key = ms ? kCalendarExpired : kGoogleExpired;
        ok(side().delete_setting(expired_key));
        connect(c.kind, "ref-1");
        http.sent.clear();
        http.replies.assign(c.replies.begin(), c.replies.end());
        auto got = ms ? fetch_ms() : fetch_google();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
        EXPECT_EQ(stored(expired_key) == "1", c.marks_expired);
        EXPECT_EQ(stored_refresh(ms ? kCalendarRefresh : kGoogleRefresh), "ref-1");
        EXPECT_EQ(access_token_slot(c.kind).usable().has_value(), c.token_kept);
    }
}

TEST_F(CalendarFetch, ExpiredNotConnectedAndForeignSignInsAskNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> refresh;  // stored as is
        bool expired;
        std::string error;
    };
    const std::string sealed = protect_secret(protection_, "ref-1").value();
    for (const Case& c :
         {Case{"not connected", std::nullopt, false, "Your calendar is not connected."},
          Case{"expired", sealed, true, "Connect your calendar again."},
          Case{"sealed elsewhere", "00ff", false,
               "Your calendar was connected on another computer or Windows account. "
               "Connect it again here."}}) {
        SCOPED_TRACE(c.name);
        ok(side().delete_setting(kGoogleRefresh));
        ok(side().delete_setting(kGoogleExpired));
        if (c.refresh) set(kGoogleRefresh, *c.refresh);
        if (c.expired) set(kGoogleExpired, "1");
        http.sent.clear();
        auto got = fetch_google();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
        EXPECT_TRUE(http.sent.empty());
    }
}

TEST_F(CalendarFetch, GoogleReadsItsEventsAndKeepsItsRefreshToken) {
    connect(CalendarKind::google, "ref-g");
    const nlohmann::json items = nlohmann::json::parse(R"([
      {"id":"a","summary":"Design sync","start":{"dateTime":"2026-03-02T16:00:00+01:00"},
       "end":{"dateTime":"2026-03-02T16:00:00.000Z"},"hangoutLink":"https://meet"},
      {"id":"b","summary":"Call","start":{"dateTime":"2026-03-02T17:00:00Z"},
       "end":{"dateTime":"2026-03-02T17:30:00Z"},
       "conferenceData":{"entryPoints":[{"entryPointType":"video"}]}},
      {"id":"c","summary":"Empty conf","start":{"dateTime":"2026-03-02T18:00:00Z"},
       "end":{"dateTime":"2026-03-02T18:30:00Z"},"conferenceData":{"entryPoints":[]}},
      {"id":"d","summary":"Gone","status":"cancelled","start":{"dateTime":"2026-03-02T09:00:00Z"},
       "end":{"dateTime":"2026-03-02T10:00:00Z"}},
      {"id":"e","summary":"Birthday","start":{"date":"2026-03-02"},"end":{"date":"2026-03-03"}},
      {"id":"f","summary":"Gym","transparency":"transparent","start":{"dateTime":"2026-03-02T07:00:00Z"},
       "end":{"dateTime":"2026-03-02T08:00:00Z"}},
      {"id":"g","summary":"Sales","start":{"dateTime":"2026-03-02T11:00:00Z"},
       "end":{"dateTime":"2026-03-02T12:00:00Z"},
       "attendees":[{"email":"x","responseStatus":"declined"},{"self":true,"responseStatus":"declined"}]},
      {"id":"h","summary":"Theirs declined","start":{"dateTime":"2026-03-02T12:00:00Z"},
       "end":{"dateTime":"2026-03-02T12:30:00Z"},
       "attendees":[{"email":"x","responseStatus":"declined"},{"self":true,"responseStatus":"accepted"}]},
      {"summary":" ","start":{"dateTime":"2026-03-01T23:00:00Z"},"end":{"dateTime":"2026-03-02T01:00:00Z"}},
      {"id":"no-zone","summary":"x","start":{"dateTime":"2026-03-02T13:00:00"},
       "end":{"dateTime":"2026-03-02T14:00:00"}}
    ])");
    http.replies = {
        calendar_answer(200,
                        R"({"access_token":"acc","refresh_token":"rotated","expires_in":3600})"),
        ApiAnswer{200, {{"items", items}, {"nextPageToken", "p2"}}},
    };
    auto meetings = fetch_google();
    ASSERT_TRUE(meetings) << meetings.error();
    const std::vector<Meeting> want = {
        {"g:a", "Design sync", kDay + 15 * kH, kDay + 16 * kH, true, std::nullopt},
        {"g:b", "Call", kDay + 17 * kH, kDay + 17 * kH + 1800, true, std::nullopt},
        {"g:c", "Empty conf", kDay + 18 * kH, kDay + 18 * kH + 1800, false, std::nullopt},
        {"g:h", "Theirs declined", kDay + 12 * kH, kDay + 12 * kH + 1800, false, std::nullopt},
        {"g:", "(no title)", kDay, kDay + kH, false, std::nullopt},
    };
    EXPECT_EQ(*meetings, want);
    ASSERT_EQ(http.sent.size(), 2u);
    EXPECT_EQ(http.sent[0].pairs, (FormPairs{{"client_id", "g-app"},
                                             {"client_secret", ""},
                                             {"grant_type", "refresh_token"},
                                             {"refresh_token", "ref-g"}}));
    EXPECT_EQ(http.sent[1].path, "/calendars/primary/events");
    EXPECT_EQ(stored_refresh(kGoogleRefresh), "ref-g");
}

// A disconnect that lands while a refresh is under way wins: the rotated
// refresh token is not written back and the access token is not kept.
TEST_F(CalendarFetch, ADisconnectDuringARefreshWins) {
    for (bool rotates : {true, false}) {
        SCOPED_TRACE(rotates ? "rotated refresh token" : "same refresh token");
        connect(CalendarKind::microsoft, "ref-1");
        http.replies = {
            calendar_answer(200, rotates ? R"({"access_token":"acc","refresh_token":"ref-2"})"
                                         : R"({"access_token":"acc"})")};
        http.before_reply = [&] { ASSERT_TRUE(disconnect_microsoft_calendar(engine())); };
        auto got = fetch_ms();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "Your calendar is not connected.");
        EXPECT_EQ(stored(kCalendarRefresh), std::nullopt);
        EXPECT_FALSE(access_token_slot(CalendarKind::microsoft).usable());
    }
}

TEST_F(CalendarFetch, ARefreshTokenRotatedWhileAnotherConnectionWasMadeIsNotWritten) {
    connect(CalendarKind::microsoft, "ref-1");
    http.replies = {calendar_answer(200, R"({"access_token":"acc","refresh_token":"ref-2"})")};
    http.before_reply = [&] { connect(CalendarKind::microsoft, "ref-new"); };
    EXPECT_FALSE(fetch_ms());
    EXPECT_EQ(stored_refresh(kCalendarRefresh), "ref-new");
}
