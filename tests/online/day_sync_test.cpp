#include "online/day_sync.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/engine_fixture.hpp"
#include "online/day_payload.hpp"
#include "scripted_transport.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

class DaySyncTest : public EngineTest {
  protected:
    void SetUp() override {
        sign_in();
        set(kSessionOrgId, "o1");
        set(kSessionOrgs, R"([["o1","One"]])");
        ok(side().upsert_server_clients("o1", {ServerClient{"c1", "Acme", {}, false}}));
        for (const Client& c : ok(side().list_clients()))
            if (c.name == "Acme") acme_ = c.id;
    }
    void confirmed(int64_t from, int64_t secs) {
        ok(side().insert_sample(
            FinishedSession{"editor", "plan", std::nullopt, from, from + secs}));
        ok(side().assign_range(from, from + secs, acme_, std::nullopt));
        ok(side().confirm_range(from, from + secs));
    }
    SendStatus send(int64_t day, bool force = false, int64_t offset = 0) {
        return ok(send_day_to_server(engine(), api, day, offset, kT0 + 7200, force));
    }
    ScriptedTransport api;
    int64_t acme_ = 0;
};

}  // namespace

TEST(DaySync, ASentOrForSureRefusedPayloadIsNotSentAgainUnlessForced) {
    DaySync row;
    row.key = "k";
    row.hash = "h";
    EXPECT_TRUE(should_send("h", std::nullopt, false));
    EXPECT_TRUE(should_send("h", row, false));  // a temporary failure is retried
    row.error_permanent = true;
    EXPECT_FALSE(should_send("h", row, false));
    EXPECT_TRUE(should_send("h", row, true));
    EXPECT_TRUE(should_send("changed", row, false));
    row.sent_hash = "h";
    EXPECT_FALSE(should_send("h", row, true));
}

TEST_F(DaySyncTest, ADayIsSentUnderOneKeyUntilTheServerTakesItAndThenNotAgain) {
    confirmed(kT0, 3600);
    api.replies = {std::unexpected("Timeout was reached"), answer(422, R"({"error":"Closed"})")};

    SendStatus status = send(kDay0);
    EXPECT_EQ(status.status, SendState::Waiting);
    EXPECT_EQ(status.message, std::string(kDayUnreachable));
    ASSERT_EQ(api.sent.size(), 1u);
    const std::string key = api.sent[0].idempotency_key.value();
    EXPECT_EQ(api.sent[0].path, "/api/v1/tidemark-app/days");
    EXPECT_EQ(api.sent[0].token, "tok");
    EXPECT_EQ(api.sent[0].body->at("date"), "2026-03-02");

    status = send(kDay0);
    EXPECT_EQ(status.status, SendState::Failed);
    EXPECT_EQ(status.message, "Closed");
    EXPECT_EQ(api.sent.at(1).idempotency_key, key);

    send(kDay0);  // refused for good: left alone
    EXPECT_EQ(api.sent.size(), 2u);

    status = send(kDay0, true);
    EXPECT_EQ(status.status, SendState::Sent);
    EXPECT_EQ(status.sent_at, kT0 + 7200);
    EXPECT_EQ(api.sent.at(2).idempotency_key, key);

    send(kDay0, true);  // this very payload was taken
    EXPECT_EQ(api.sent.size(), 3u);

    confirmed(kT0 + 3600, 600);  // an edit makes a new payload under a new key
    EXPECT_EQ(ok(day_send_status(engine(), kDay0, 0)).status, SendState::Waiting);
    send(kDay0);
    ASSERT_EQ(api.sent.size(), 4u);
    EXPECT_NE(api.sent[3].idempotency_key, key);
}

TEST_F(DaySyncTest, StatesWithoutARequest) {
    EXPECT_EQ(send(kDay0).status, SendState::NothingToSend);
    ok(side().insert_sample(FinishedSession{"editor", "x", std::nullopt, kT0, kT0 + 60}));
    ok(side().confirm_range(kT0, kT0 + 60));  // confirmed without a client
    EXPECT_EQ(send(kDay0).status, SendState::NothingToSend);

    ok(side().insert_sample(FinishedSession{"editor", "y", std::nullopt, kT0 + 100, kT0 + 200}));
    ok(side().insert_sample(FinishedSession{"editor", "y", std::nullopt, kT0 + 200, kT0 + 300}));
    const Client local = ok(side().add_client_named("Local"));
    ok(side().assign_range(kT0 + 100, kT0 + 300, local.id, std::nullopt));
    ok(side().confirm_range(kT0 + 100, kT0 + 300));
    SendStatus status = send(kDay0);
    EXPECT_EQ(status.status, SendState::Failed);
    EXPECT_EQ(status.message,
              "Local is not one of your business's clients. Put that time against one of its "
              "clients instead.");

    ok(side().delete_setting(kSessionToken));
    status = send(kDay0);
    EXPECT_EQ(status.status, SendState::NotConnected);
    EXPECT_FALSE(status.signed_in);
    EXPECT_TRUE(api.sent.empty());
}

TEST_F(DaySyncTest, TheSameDaySentFromTwoThreadsAtOnceUsesOneKey) {
    confirmed(kT0, 3600);
    api.otherwise = answer(503);
    engine();  // made before the threads share it
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) senders.emplace_back([&] { send(kDay0); });
    for (std::thread& t : senders) t.join();
    std::set<std::string> keys;
    for (const ApiRequest& r : api.sent) keys.insert(r.idempotency_key.value());
    EXPECT_EQ(api.sent.size(), 4u);
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(DaySyncTest, ResendFindsWaitingDaysUnderTheMidnightsTheyWereStoredWith) {
    // Days sent under UTC+1 (winter) and looked at under UTC+2 (summer):
    // their midnights are not the ones today's offset gives.
    const int64_t today = kDay0 - 3600;
    const int64_t now = today + 12 * 3600;
    for (int64_t day : {today, today - 86400, today - 13 * 86400, today - 14 * 86400}) {
        confirmed(day + 9 * 3600, 1800);
        api.replies.push_back(answer(503));
        ok(send_day_to_server(engine(), api, day, 3600, now, false));
    }
    confirmed(today - 2 * 86400 + 9 * 3600, 1800);  // confirmed, never tried
    ASSERT_EQ(api.sent.size(), 4u);

    EXPECT_EQ(ok(resend_waiting_days(engine(), api, now, 7200)), 4);
    ASSERT_EQ(api.sent.size(), 8u);
    // Newest first, each tried day under its own stored key and sent once.
    const std::vector<std::string> dates = {"2026-03-02", "2026-03-01", "2026-02-28", "2026-02-17"};
    const std::vector<size_t> tried_as = {0, 1, SIZE_MAX, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(api.sent[4 + i].body->at("date"), dates[i]);
        if (tried_as[i] != SIZE_MAX) {
            EXPECT_EQ(api.sent[4 + i].idempotency_key, api.sent[tried_as[i]].idempotency_key);
        }
    }
    EXPECT_EQ(ok(day_send_status(engine(), today - 14 * 86400, 3600)).status, SendState::Waiting);

    EXPECT_EQ(ok(resend_waiting_days(engine(), api, now, 7200)), 0);  // all sent
    EXPECT_EQ(api.sent.size(), 8u);
}
