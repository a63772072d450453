#include "online/calendar_http.hpp"

#include <gtest/gtest.h>

#include "fake_server/fake_server.hpp"
#include "http/client.hpp"
#include "loopback.hpp"

using namespace tidemark;

// A calendar service (or a proxy before it) that answers without end is
// read no further than the bound; the user is told so, not that the
// calendar could not be reached.
TEST(CalendarHttp, AnAnswerOverItsBoundEndsInASentence) {
    bypass_proxies_for_loopback();
    FakeServer server;
    FakeReply endless;
    endless.generated_bytes = 100 * kMiB;
    server.script("/token", endless);
    server.script("/api/me", endless);
    auto http = build_calendar_http(
        {server.base() + "/token", server.base() + "/api", {}, "The token endpoint is away."});
    ASSERT_TRUE(http.has_value());
    const std::string sentence =
        "Your calendar sent an answer larger than 4 MiB, so Tidemark stopped reading it. Try "
        "again later.";
    EXPECT_EQ((*http)->token_post({{"grant_type", "x"}}).error(), sentence);
    EXPECT_EQ((*http)->api_get("access", "/me", {}).error(), sentence);
    EXPECT_LT(server.generated_bytes_sent(), 2 * 16 * kMiB);
}
