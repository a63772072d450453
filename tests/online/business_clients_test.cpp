#include "online/business_clients.hpp"

#include <gtest/gtest.h>

#include "fake_online_engine.hpp"
#include "fake_server/fake_server.hpp"
#include "http/client.hpp"
#include "loopback.hpp"

using namespace tidemark;

namespace {

class BusinessClients : public ::testing::Test {
  protected:
    void SetUp() override { bypass_proxies_for_loopback(); }
    void script(const std::string& route, int status, std::string body = "") {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        server.script("/api/v1/tidemark-app" + route, r);
    }
    FakeServer server;
    ServerApi api = std::move(*build_server_api(server.base()));
    FakeOnlineEngine engine;
};

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST_F(BusinessClients, RefreshAsksForTheCurrentBusinessEncodedAndStoresItsClients) {
    ASSERT_TRUE(refresh_clients(engine, api).has_value());
    EXPECT_TRUE(server.requests().empty());  // signed out: no request

    engine.sign_in("tok", "org 2/b&c");
    ASSERT_TRUE(refresh_clients(engine, api).has_value());
    const RecordedRequest r = server.requests().back();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.query, "orgId=org%202%2Fb%26c");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    ASSERT_EQ(engine.stored_clients.size(), 2u);
    EXPECT_EQ(engine.stored_clients[0].org_id, "org 2/b&c");
    EXPECT_EQ(engine.stored_clients[0].projects.size(), 1u);

    script("/clients", 200, R"({"clients":"none"})");
    EXPECT_TRUE(refresh_clients(engine, api).has_value());
    script("/clients", 502, "<html>");
    EXPECT_EQ(refresh_clients(engine, api).error(),
              "Could not get your business's clients just now.");
    script("/clients", 401);
    EXPECT_EQ(refresh_clients(engine, api).error(), "Please sign in again.");
    EXPECT_FALSE(engine.session_token.has_value());
    EXPECT_EQ(engine.org_id, "org 2/b&c");  // the rest of the sign-in stays
}

// A server (or a proxy) that answers the client list without end: the
// program reads no further than its bound, says so, and keeps the clients
// it had.
TEST_F(BusinessClients, AnEndlessClientListEndsInASentenceAndKeepsTheClients) {
    engine.sign_in("tok", "org-1");
    auto first = refresh_clients(engine, api);
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto kept = engine.stored_clients;
    ASSERT_FALSE(kept.empty());

    FakeReply endless;
    endless.generated_bytes = 100 * kMiB;
    server.script("/api/v1/tidemark-app/clients", endless);
    EXPECT_EQ(refresh_clients(engine, api).error(),
              "The server sent an answer larger than 4 MiB, so Tidemark stopped reading it. Try "
              "again later.");
    EXPECT_LT(server.generated_bytes_sent(), 16 * kMiB);
    EXPECT_EQ(engine.stored_clients.size(), kept.size());
    EXPECT_TRUE(engine.session_token.has_value());
}

TEST_F(BusinessClients, CreateChecksTheNameThenAsksTheBusinessUnderTheKey) {
    EXPECT_EQ(create_server_client(engine, api, "k", "  ").error(),
              "Type the client's name first.");
    EXPECT_EQ(create_server_client(engine, api, "k", repeat("\xC3\xA9", 201)).error(),
              "That name is too long. Please keep it under 200 characters.");
    auto local = create_server_client(engine, api, "k", repeat("\xC3\xA9", 200));
    ASSERT_TRUE(local.has_value());  // signed out: local only
    EXPECT_FALSE(local->remote_id.has_value());
    EXPECT_TRUE(server.requests().empty());

    engine.sign_in("tok", "org-1");
    auto made = create_server_client(engine, api, "key-1", " Harbour ");
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made->name, "Harbour");
    EXPECT_EQ(made->org_id, "org-1");
    const RecordedRequest r = server.requests().back();
    EXPECT_EQ(r.body, R"({"name":"Harbour","orgId":"org-1"})");
    EXPECT_EQ(r.header("Idempotency-Key"), "key-1");
    auto again = create_server_client(engine, api, "key-1", "Harbour");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->remote_id, made->remote_id);

    struct Case {
        int status;
        std::string body;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{
             {200, R"({"ok":true})",
              "Marrowfen did not send the new client back. Check the list and try again."},
             {404, "",
              "Adding a client from here is not available yet. Add it in Marrowfen and it will "
              "appear here."},
             {429, "", "Marrowfen is busy right now. Press Create again in a minute."},
             {503, "", "Marrowfen is busy right now. Press Create again in a minute."},
             {202, "", "Could not add that client."},
             {600, R"({"error":"Odd."})", "Odd."},
             {401, "", "Please sign in again (Business tab), then add the client."},
         }) {
        script("/clients", c.status, c.body);
        EXPECT_EQ(create_server_client(engine, api, "k", "X").error(), c.want) << c.status;
    }
    EXPECT_FALSE(engine.session_token.has_value());
}

TEST_F(BusinessClients, FeedbackChecksTheNoteAndNamesThePlatform) {
    EXPECT_EQ(post_feedback(engine, api, "k", " \n", "1.0").error(), "Write a few words first.");
    EXPECT_EQ(post_feedback(engine, api, "k", std::string(2001, 'n'), "1.0").error(),
              "That is a bit long. Please keep it under 2000 characters.");
    EXPECT_EQ(post_feedback(engine, api, "k", "Hi", "1.0").error(),
              "Connect to your business first (Business tab), then send your note.");

    engine.sign_in("tok", "org-1");
    ASSERT_TRUE(post_feedback(engine, api, "fb-1", std::string(2000, 'n'), "1.0").has_value());
    ASSERT_TRUE(post_feedback(engine, api, "fb-2", "  Nice  ", "1.0").has_value());
    const RecordedRequest r = server.requests().back();
    EXPECT_EQ(r.body, R"({"appVersion":"1.0","note":"Nice","orgId":"org-1","os":"Linux"})");
    EXPECT_EQ(r.header("Idempotency-Key"), "fb-2");

    script("/feedback", 202, R"({"status":"queued"})");
    EXPECT_TRUE(post_feedback(engine, api, "k", "Hi", "1.0").has_value());
    struct Case {
        int status;
        std::string body;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{
             {200, R"({"status":"unconfigured"})",
              "Feedback is not switched on yet. Please tell the Marrowfen team directly."},
             {404, "", "Feedback is not available yet. It is coming soon."},
             {600, "", "Marrowfen is busy right now. Press Send again in a minute."},
             {400, "", "Could not send your note."},
             {401, "", "Please sign in again (Business tab), then send your note."},
         }) {
        script("/feedback", c.status, c.body);
        EXPECT_EQ(post_feedback(engine, api, "k", "Hi", "1.0").error(), c.want) << c.status;
    }
    EXPECT_FALSE(engine.session_token.has_value());
}
