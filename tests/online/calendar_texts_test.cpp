// The pure pieces of the calendar connections: date-times, addresses, token
// lifetimes, the services' texts and the id token's e-mail.
#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "online/calendar_account.hpp"
#include "online/calendar_times.hpp"
#include "online/calendar_url.hpp"
#include "online/google_calendar.hpp"
#include "online/microsoft_calendar.hpp"

using namespace tidemark;

namespace {

constexpr int64_t k0930 = 1709631000;  // 2024-03-05T09:30:00Z

}  // namespace

TEST(CalendarTimes, GraphAndRfc3339TextsReadAsUnixSeconds) {
    struct Case {
        const char* text;
        bool graph;  // else RFC 3339
        std::optional<int64_t> want;
    };
    const Case cases[] = {
        {"2024-03-05T09:30:00.0000000", true, k0930},
        {"  2024-03-05T09:30:00  ", true, k0930},
        {"2024-03-05 09:30:00", true, std::nullopt},  // no "T"
        {"2024-03-05T09:30", true, std::nullopt},     // too short
        {"2024-0x-05T09:30:00", true, std::nullopt},  // not a number
        {"1969-12-31T23:59:59", true, -1},
        {"2024-02-29T00:00:00", true, 1709164800},  // leap day
        {"2024-03-05T10:30:00+01:00", false, k0930},
        {"2024-03-05T09:30:00.250Z", false, k0930},
        {"2024-03-05T09:30:00z", false, k0930},
        {"2024-03-05T04:30:00-05:00", false, k0930},
        {"2024-03-05T22:30:00+13:00", false, k0930},
        {"2024-03-05T09:30:00", false, std::nullopt},  // no zone
        {"2024-03-05", false, std::nullopt},           // a date alone (all-day)
        {"2024-03-05T09:30:00+01", false, std::nullopt},
        {"2024-03-05T09:30:00Q", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.graph ? parse_graph_datetime(c.text) : parse_rfc3339(c.text), c.want);
    }
    // Both forms of the same instant agree.
    EXPECT_EQ(parse_rfc3339("2024-03-10T09:30:00+01:00"),
              parse_rfc3339("2024-03-10T08:30:00.250Z"));
}

TEST(CalendarUrl, FormBodiesAndQueries) {
    EXPECT_EQ(form_body({{"grant_type", "refresh_token"}, {"scope", "openid email~/é"}}),
              "grant_type=refresh_token&scope=openid+email%7E%2F%C3%A9");

    auto url = url_with_query("https://login.example.com/common/authorize",
                              {{"redirect_uri", "http://127.0.0.1:5000/ms"}, {"state", "a b"}});
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(
        *url,
        "https://login.example.com/common/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fms"
        "&state=a+b");
    auto kept = url_with_query("https://api.example.com/v1?x=1", {{"$top", "100"}});
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "https://api.example.com/v1?x=1&%24top=100");
    EXPECT_FALSE(url_with_query("not an address", {{"a", "b"}}));

    struct Allowed {
        const char* url;
        bool allowed;
    };
    for (const Allowed& c :
         {Allowed{"https://graph.microsoft.com/v1.0/me", true},
          Allowed{"http://127.0.0.1:4000/ms/graph/me", true},
          Allowed{"http://localhost:4000/token", true}, Allowed{"http://[::1]:4000/token", true},
          Allowed{"http://graph.example.com/me", false},
          Allowed{"http://127.0.0.1.example.com/me", false},
          Allowed{"ftp://127.0.0.1/me", false}}) {
        EXPECT_EQ(calendar_url_allowed(c.url), c.allowed) << c.url;
    }
}

TEST(CalendarTokens, LifetimeOfAnAccessToken) {
    struct Case {
        const char* reply;
        int64_t secs;
    };
    for (const Case& c :
         {Case{R"({"expires_in":3599})", 3479}, Case{R"({"expires_in":60})", 0},
          Case{R"({"expires_in":120})", 0}, Case{R"({})", 3480},
          Case{R"({"expires_in":"3599"})", 3480}, Case{R"({"expires_in":-5})", 3480},
          Case{R"({"expires_in":3599.5})", 3480}}) {
        EXPECT_EQ(token_lifetime(nlohmann::json::parse(c.reply)).count(), c.secs) << c.reply;
    }
}

TEST(CalendarTexts, ServiceWordsBecomeOneShortLine) {
    EXPECT_EQ(service_line("  Server\r\n busy\tnow "), "Server busy now");
    const std::string long_text(300, 'x');
    const std::string cut = service_line(long_text);
    EXPECT_EQ(cut, std::string(199, 'x') + "…");
    EXPECT_EQ(service_line(std::string(200, 'y')), std::string(200, 'y'));
}

TEST(CalendarTexts, TokenAndConsentErrors) {
    struct TokenCase {
        bool google;
        const char* reply;
        bool expired;
        const char* message;
    };
    const TokenCase token_cases[] = {
        {false,
         R"({"error":"invalid_grant","error_description":"AADSTS70008: expired.\r\nTrace ID: 1"})",
         true, "AADSTS70008: expired."},
        {false, R"({"error":"interaction_required"})", true, "Microsoft turned the sign-in down."},
        {false, R"({"error":"invalid_request"})", false, "Microsoft turned the sign-in down."},
        {false, R"({"error":"invalid_request","error_description":""})", false,
         "Microsoft turned the sign-in down."},
        {true, R"({"error":"invalid_grant","error_description":"Token has been\nrevoked."})", true,
         "Token has been revoked."},
        {true, R"({"error":"interaction_required"})", false, "Google turned the sign-in down."},
        {true, R"(null)", false, "Google turned the sign-in down."},
    };
    for (const TokenCase& c : token_cases) {
        SCOPED_TRACE(c.reply);
        const auto body = nlohmann::json::parse(c.reply);
        const TokenError e = c.google ? read_google_token_error(body) : read_token_error(body);
        EXPECT_EQ(e.expired, c.expired);
        EXPECT_EQ(e.message, c.message);
    }

    const std::string ms_admin =
        "Your organisation needs its IT administrator to allow Marrowfen Tidemark before you can "
        "connect your calendar.";
    const std::string google_admin =
        "Your Google Workspace administrator needs to allow Marrowfen Tidemark before you can "
        "connect your calendar.";
    const std::string denied = "Your calendar was not connected: the permission was turned down.";
    struct ConsentCase {
        bool google;
        const char* error;
        const char* description;
        std::string want;
    };
    const ConsentCase consent_cases[] = {
        {false, "access_denied", "admin said no", denied},
        {false, "consent_required", "AADSTS65001: The user or administrator has not consented",
         ms_admin},
        {false, "x", "needs an ADMIN first", ms_admin},
        {false, "server_error", "Something broke\nTrace ID: 2",
         "Microsoft said no: Something broke"},
        {false, "server_error", "", "Microsoft said no: server_error"},
        {true, "admin_policy_enforced", "", google_admin},
        {true, "access_denied", "Admin blocked", denied},
        {true, "org_internal", "Ask your Admin", google_admin},
        {true, "invalid_scope", "", "Google said no: invalid_scope"},
        {true, "", "Bad request", "Google said no: Bad request"},
    };
    for (const ConsentCase& c : consent_cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.google ? google_consent_error(c.error, c.description)
                           : microsoft_consent_error(c.error, c.description),
                  c.want);
    }
}

TEST(CalendarTexts, EmailOfAnIdToken) {
    auto token = [](std::string_view payload) {
        return "eyJhbGciOiJSUzI1NiJ9." + base64url_encode(payload) + ".signature";
    };
    EXPECT_EQ(email_from_id_token(token(R"({"email":"sam@example.com","sub":"1"})")),
              "sam@example.com");
    // Padding left on is tolerated.
    EXPECT_EQ(email_from_id_token("h." + base64url_encode(R"({"email":"a@b"})") + "=="), "a@b");
    EXPECT_EQ(email_from_id_token(token(R"({"sub":"1"})")), std::nullopt);
    EXPECT_EQ(email_from_id_token(token(R"({"email":7})")), std::nullopt);
    EXPECT_EQ(email_from_id_token("no-dot-at-all"), std::nullopt);
    EXPECT_EQ(email_from_id_token("h.!!!.s"), std::nullopt);
    EXPECT_EQ(email_from_id_token("h." + base64url_encode("not json") + ".s"), std::nullopt);
}
