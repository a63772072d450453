#include "online/background_steps.hpp"

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "scripted_transport.hpp"

using namespace tidemark;
using namespace tidemark::testing;

TEST(BackgroundSteps, StepsShareTheEngineAndTransportAndSendWhatIsDue) {
    TempDir dir;
    FakeTokenProtection protection;
    Store store = ok(open_store((dir.path() / "tidemark.db").string()));
    ok(store.record_consent(4, kT0));
    ok(store.set_setting(kSessionToken, protect_secret(protection, "tok").value()));
    ok(store.upsert_day_sync(kDay0, "stored-key", "old-hash"));
    ok(store.insert_sample(FinishedSession{"editor", "x", std::nullopt, kT0, kT0 + 600}));
    ok(store.set_setting(kSessionOrgId, "o1"));
    ok(store.upsert_server_clients("o1", {ServerClient{"c1", "Acme", {}, false}}));
    const Client acme = ok(store.add_client_named("Acme"));
    ok(store.assign_range(kT0, kT0 + 600, acme.id, std::nullopt));
    ok(store.confirm_range(kT0, kT0 + 600));

    auto engine = std::make_shared<Engine>(std::move(store), std::vector<std::string>{},
                                           TrackingValues{5, 180, 20, 300}, protection);
    auto api = std::make_shared<ScriptedTransport>();
    OnlineSteps steps = online_steps(engine, api);
    engine.reset();  // the steps keep what they use

    // The day changed since its stored attempt: it is waiting, and goes out.
    steps.resend_waiting_days(kT0 + 3600, 0);
    ASSERT_EQ(api->sent.size(), 1u);
    EXPECT_EQ(api->sent[0].path, "/api/v1/tidemark-app/days");
    EXPECT_NE(api->sent[0].idempotency_key, "stored-key");

    steps.publish_live(kT0 + 3600, 0);  // signed in, away: "idle" goes out
    ASSERT_EQ(api->sent.size(), 2u);
    EXPECT_EQ(api->sent[1].body->at("state"), "idle");
}
