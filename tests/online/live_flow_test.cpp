#include "online/live_flow.hpp"

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "online/day_payload.hpp"
#include "scripted_transport.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

class LiveFlowTest : public EngineTest {
  protected:
    void SetUp() override {
        consent();
        sign_in();
        set(kSessionOrgId, "o1");
        ok(side().upsert_server_clients("o1", {ServerClient{"c1", "Acme", {}, false}}));
        for (const Client& c : ok(side().list_clients())) {
            if (c.name == "Acme") acme_ = c.id;
        }
        local_ = ok(side().add_client_named("Local")).id;
    }
    // The user is on `client` (by a client hint) at `t`, and the live step runs.
    std::expected<void, std::string> step_on(int64_t client, int64_t t) {
        ok(engine().observe(ForegroundSample{"editor", "plan", std::nullopt, t, 0}, client));
        return publish_live(engine(), api, t, kUtc);
    }
    const nlohmann::json& last_body() { return *api.sent.back().body; }
    std::optional<std::string> setting(std::string_view key) { return ok(side().get_setting(key)); }

    ScriptedTransport api;
    int64_t acme_ = 0, local_ = 0;
};

}  // namespace

TEST_F(LiveFlowTest, AChangeGoesOutAtOnceAndAnUnchangedStateEvery180Seconds) {
    ASSERT_TRUE(step_on(acme_, kT0));
    ASSERT_EQ(api.sent.size(), 1u);
    EXPECT_EQ(api.sent[0].method, "PUT");
    EXPECT_EQ(api.sent[0].path, "/api/v1/tidemark-app/live");
    EXPECT_EQ(api.sent[0].token, "tok");
    EXPECT_EQ(payload_text(last_body()),
              R"({"clientId":"c1","orgId":"o1","since":"2026-03-02T10:00:00Z","state":"working"})");
    EXPECT_EQ(setting(kLiveClientName), "Acme");

    for (int64_t t = kT0 + 5; t < kT0 + 180; t += 5) ASSERT_TRUE(step_on(acme_, t));
    EXPECT_EQ(api.sent.size(), 1u);
    ASSERT_TRUE(step_on(acme_, kT0 + 180));
    ASSERT_EQ(api.sent.size(), 2u);
    EXPECT_EQ(last_body()["since"], "2026-03-02T10:00:00Z");

    // A client the server does not know is "idle", without a client id.
    ASSERT_TRUE(step_on(local_, kT0 + 185));
    ASSERT_EQ(api.sent.size(), 3u);
    EXPECT_EQ(payload_text(last_body()),
              R"({"orgId":"o1","since":"2026-03-02T10:03:05Z","state":"idle"})");
    EXPECT_EQ(setting(kLiveClientId), "");

    ok(engine().pause(PauseLength::TenMinutes, kT0 + 190, 0));
    ASSERT_TRUE(publish_live(engine(), api, kT0 + 190, kUtc));
    EXPECT_EQ(last_body()["state"], "paused");
}

TEST_F(LiveFlowTest, AFailedAttemptWaits30SecondsAndA401SignsOut) {
    api.replies = {std::unexpected("Connection refused"), answer(500, R"({"error":"Down"})")};
    EXPECT_EQ(step_on(acme_, kT0), std::unexpected("Connection refused"));
    EXPECT_EQ(setting(kLiveTryAt), std::to_string(kT0));
    EXPECT_FALSE(setting(kLiveState));
    for (int64_t t = kT0 + 5; t < kT0 + 30; t += 5) ASSERT_TRUE(step_on(acme_, t));
    EXPECT_EQ(api.sent.size(), 1u);
    EXPECT_EQ(step_on(acme_, kT0 + 30), std::unexpected("Down"));
    EXPECT_TRUE(step_on(acme_, kT0 + 60));
    EXPECT_FALSE(setting(kLiveTryAt));  // cleared by the accepted send

    api.replies = {answer(401)};
    EXPECT_EQ(step_on(local_, kT0 + 65), std::unexpected("Please sign in again."));
    EXPECT_FALSE(setting(kSessionToken));
    EXPECT_FALSE(setting(kLiveTryAt));
    EXPECT_EQ(setting(kSessionOrgId), "o1");
    ASSERT_TRUE(step_on(local_, kT0 + 100));  // signed out: nothing more
    EXPECT_EQ(api.sent.size(), 4u);
}

TEST_F(LiveFlowTest, SharingOffWithdrawsOnceAndTrackingOffSendsNothing) {
    ASSERT_TRUE(step_on(acme_, kT0));
    ok(engine().set_live_share(false));
    ASSERT_TRUE(step_on(acme_, kT0 + 5));
    ASSERT_EQ(api.sent.size(), 2u);
    EXPECT_EQ(api.sent[1].method, "DELETE");
    EXPECT_EQ(api.sent[1].path, "/api/v1/tidemark-app/live?orgId=o1");
    EXPECT_FALSE(api.sent[1].body);
    for (auto key : {kLiveState, kLiveClientId, kLiveClientName, kLiveSince, kLiveSentAt})
        EXPECT_FALSE(setting(key)) << key;
    ASSERT_TRUE(step_on(acme_, kT0 + 10));  // nothing left to withdraw
    EXPECT_EQ(api.sent.size(), 2u);
    EXPECT_EQ(live_status_json(ok(engine().live_status(false))),
              R"({"on":false,"state":null,"clientName":null,"since":null,"sentAt":null})");

    ok(engine().set_live_share(true));
    ok(side().db().exec("DELETE FROM consent;"));  // tracking is not allowed
    ASSERT_TRUE(publish_live(engine(), api, kT0 + 15, kUtc));
    EXPECT_EQ(api.sent.size(), 2u);
}
