// The calendars end to end through the command harness: the real connect
// flows with the test browser against the fake providers (PKCE, state and
// return address checked there), the day's meetings merged from both,
// refreshing spent access tokens, a refused refresh token, disconnecting,
// and which events fall on which local day in several time zones.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_server/fake_server.hpp"
#include "harness.hpp"
#include "online/api.hpp"
#include "online/calendar_records.hpp"
#include "support/bin_dir.hpp"

using namespace tidemark;

namespace {

constexpr int64_t kDay = 1772409600;  // 2026-03-02T00:00:00Z, a Monday
constexpr int64_t kH = 3600;

class CalendarHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
        const std::string b = server.base();
        env = "NO_PROXY=127.0.0.1 no_proxy=127.0.0.1 TIDEMARK_API=" + b + " TIDEMARK_BROWSER='" +
              (tidemark::testing::built_programs_dir() / "tidemark-test-browser").string() + "'" +
              " TIDEMARK_MS_CLIENT_ID=ms-app TIDEMARK_GOOGLE_CLIENT_SECRET=g-secret" +
              " TIDEMARK_MS_LOGIN_URL=" + b + "/ms TIDEMARK_MS_GRAPH_URL=" + b + "/ms/graph" +
              " TIDEMARK_GOOGLE_ACCOUNTS_URL=" + b + "/google TIDEMARK_GOOGLE_OAUTH_URL=" + b +
              "/google TIDEMARK_GOOGLE_API_URL=" + b + "/google";
        with_google = env + " TIDEMARK_GOOGLE_CLIENT_ID=g-app";
    }

    // Changes how one fake provider answers.
    void fake(nlohmann::json control) {
        auto api = build_server_api(server.base());
        ASSERT_TRUE(api);
        auto reply = api->send({"/_fake/calendar", {}, {}, std::move(control), "POST"});
        ASSERT_TRUE(reply) << reply.error();
        ASSERT_EQ(reply->status, 204);
    }

    int refreshes(std::string_view token_path) {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            if (r.path == token_path &&
                r.body.find("grant_type=refresh_token") != std::string::npos)
                ++n;
        return n;
    }

    FakeServer server;
    test::Harness harness;
    std::string env, with_google;
};

std::string status(bool connected, const char* email, bool expired = false) {
    return "ok\t" + calendar_status_json({true, connected,
                                          email ? std::optional<std::string>(email) : std::nullopt,
                                          expired});
}

}  // namespace

TEST_F(CalendarHarness, ConnectBothReadTheDayRefreshExpireAndDisconnect) {
    const auto added = harness.run("add_client\t{\"name\":\"Acme\"}\n", with_google);
    ASSERT_EQ(added.size(), 1u);
    const int64_t acme = nlohmann::json::parse(added[0].substr(3))["id"].get<int64_t>();
    // Access tokens that are spent at once: every fetch trades the refresh token.
    fake({{"provider", "ms"}, {"expiresIn", 60}});
    fake({{"provider", "google"}, {"expiresIn", 60}});

    const std::string day = "calendar_meetings\t{\"dayStart\":" + std::to_string(kDay) + "}\n";
    auto lines = harness.run(
        "@now " + std::to_string(kDay + 10 * kH) + "\n@offset 0\n" +
            "save_rule\t{\"rule\":{\"kind\":\"meeting\",\"pattern\":\"acme\",\"clientId\":" +
            std::to_string(acme) + "}}\n" + "calendar_connect\ngoogle_connect\n" + day + day,
        with_google);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[2].starts_with("ok\t[")) << lines[2];
    EXPECT_EQ(lines[3], status(true, "sam@contoso.example"));
    EXPECT_EQ(lines[4], status(true, "sam.doe@gmail.example"));
    const std::vector<Meeting> merged = {
        {"ms-late", "Late deploy", kDay, kDay + kH, false, std::nullopt},
        {"ms-acme", "Acme planning", kDay + 9 * kH, kDay + 10 * kH, true, acme},
        {"ms-standup", "Team standup", kDay + 10 * kH, kDay + 10 * kH + 900, true, std::nullopt},
        {"ms-lunch", "Maybe lunch", kDay + 12 * kH, kDay + 12 * kH + 1800, false, std::nullopt},
        {"ms-design", "Design sync", kDay + 15 * kH, kDay + 16 * kH, true, std::nullopt},
        {"g:bluebird", "Bluebird call", kDay + 16 * kH, kDay + 16 * kH + 1800, false, std::nullopt},
        {"g:night", "Night shift handover", kDay + 23 * kH, kDay + 24 * kH, false, std::nullopt},
    };
    EXPECT_EQ(lines[5], "ok\t" + meetings_json(merged));
    // The second read works only if the rotated Microsoft refresh token was kept.
    EXPECT_EQ(lines[6], lines[5]);
    EXPECT_EQ(refreshes("/ms/common/oauth2/v2.0/token"), 2);
    EXPECT_EQ(refreshes("/google/token"), 2);
    for (const RecordedRequest& r : server.requests()) {
        if (r.path == "/ms/graph/me/calendarView") {
            EXPECT_EQ(r.header("Prefer"), "outlook.timezone=\"UTC\"");
        }
    }

    // Microsoft refuses the refresh token: its calendar is marked expired and
    // the day comes from Google alone, without an error.
    fake({{"provider", "ms"}, {"refreshError", "invalid_grant"}});
    lines = harness.run(day + "calendar_status\ncalendar_disconnect\ngoogle_disconnect\n" + day,
                        with_google);
    ASSERT_EQ(lines.size(), 5u);
    auto google_only = merged;
    google_only[4] = {"g:design",     "Design sync", kDay + 15 * kH,
                      kDay + 16 * kH, true,          std::nullopt};
    EXPECT_EQ(lines[0], "ok\t" + meetings_json({google_only[4], merged[5], merged[6]}));
    EXPECT_EQ(lines[1], status(true, "sam@contoso.example", true));
    EXPECT_EQ(lines[2], status(false, nullptr));
    EXPECT_EQ(lines[3], status(false, nullptr));
    EXPECT_EQ(lines[4], "refused\tYour calendar is not connected.");
}

TEST_F(CalendarHarness, ConnectRefusals) {
    auto lines = harness.run("google_status\ngoogle_connect\n", env);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              R"(ok	{"available":false,"connected":false,"email":null,"expired":false})");
    EXPECT_EQ(lines[1],
              "refused\tConnecting Google Calendar is not available in this version yet.");

    fake({{"provider", "ms"}, {"authorizeError", "access_denied"}});
    fake({{"provider", "google"}, {"clientSecret", "another-secret"}});
    lines = harness.run("calendar_connect\ngoogle_connect\ncalendar_status\ngoogle_status\n",
                        with_google);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "refused\tYour calendar was not connected: the permission was turned down.");
    EXPECT_EQ(lines[1], "refused\tGoogle said no: The OAuth client was not found.");
    EXPECT_EQ(lines[2], status(false, nullptr));
    EXPECT_EQ(lines[3], status(false, nullptr));
}

// The day asked for is [dayStart, dayStart + 86400), as the day views are:
// on the day clocks go forward its last hour reaches into the next day.
TEST_F(CalendarHarness, WhichEventsFallOnWhichLocalDay) {
    const nlohmann::json events = {
        {{"id", "A"}, {"title", "A"}, {"start", 1773050400}, {"end", 1773050400 + 1800}},
        {{"id", "B"}, {"title", "B"}, {"start", 1773055800}, {"end", 1773055800 + 1800}},
        {{"id", "C"}, {"title", "C"}, {"start", 1773117000}, {"end", 1773117000 + kH}},
        {{"id", "D"}, {"title", "D"}, {"start", 1772944200}, {"end", 1772944200 + 1800}},
        {{"id", "E"}, {"title", "E"}, {"start", 1772955000}, {"end", 1772955000 + 1800}},
        {{"id", "F"}, {"title", "F"}, {"start", 1773030600}, {"end", 1773030600 + 1800}},
    };
    fake({{"provider", "ms"}, {"events", events}});
    struct Case {
        const char* zone_and_day;
        int64_t day_start;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"UTC+13, Tuesday 10 March", 1773054000, {"B", "C"}},
        {"UTC-5, Monday 9 March", 1773032400, {"A", "B", "C"}},
        {"UTC-5, Tuesday 10 March", 1773118800, {"C"}},
        {"New York, Sunday 8 March (clocks go forward)", 1772946000, {"E", "F"}},
        {"New York, Monday 9 March", 1773028800, {"F", "A", "B"}},
    };
    std::string script = "calendar_connect\n";
    for (const Case& c : cases)
        script += "calendar_meetings\t{\"dayStart\":" + std::to_string(c.day_start) + "}\n";
    const auto lines = harness.run(script, env);
    ASSERT_EQ(lines.size(), 1 + std::size(cases));
    EXPECT_EQ(lines[0], status(true, "sam@contoso.example"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.zone_and_day);
        ASSERT_TRUE(lines[i + 1].starts_with("ok\t")) << lines[i + 1];
        std::vector<std::string> ids;
        for (const auto& m : nlohmann::json::parse(lines[i + 1].substr(3))) {
            ids.push_back(m["id"].get<std::string>());
            EXPECT_GE(m["start"].get<int64_t>(), c.day_start);
            EXPECT_LE(m["end"].get<int64_t>(), c.day_start + 86400);
        }
        EXPECT_EQ(ids, c.ids);
    }
}
