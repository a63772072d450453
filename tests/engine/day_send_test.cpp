#include "engine/day_send.hpp"

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "support/failing_random.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

ApiReply answer(uint16_t status, std::string_view body = "") {
    return ApiAnswer{status, body.empty() ? nlohmann::json() : nlohmann::json::parse(body)};
}

class DaySendTest : public EngineTest {
  protected:
    // Signed in to business o1 with its client "Acme" (server id c1).
    void sign_in_with_client() {
        sign_in();
        set(kSessionOrgId, "o1");
        set(kSessionEmail, "a@b.c");
        set(kSessionOrgs, R"([["o1","One"]])");
        ok(side().upsert_server_clients("o1", {ServerClient{"c1", "Acme", {}, false}}));
    }
    int64_t acme() {
        for (const Client& c : ok(side().list_clients()))
            if (c.name == "Acme") return c.id;
        return 0;
    }
    void confirmed_hour(int64_t from) {
        ok(side().insert_sample(
            FinishedSession{"editor", "plan", std::nullopt, from, from + 3600}));
        ok(side().assign_range(from, from + 3600, acme(), std::nullopt));
        ok(side().confirm_range(from, from + 3600));
    }
};

}  // namespace

TEST(DaySendOutcome, EachAnswerIsStoredAsSentTemporaryOrPermanent) {
    struct Case {
        ApiReply reply;
        bool sent, signed_out, permanent;
        std::string error;
    };
    const std::string still = "The day before is still being done, try later";
    const Case cases[] = {
        {std::unexpected("timeout"), false, false, false, std::string(kDayUnreachable)},
        {answer(200), true, false, false, ""},
        {answer(201), false, false, true, std::string(kDayRefused)},
        {answer(204), false, false, true, std::string(kDayRefused)},
        {answer(401), false, true, false, std::string(kDaySignInAgain)},
        {answer(409, R"({"error":")" + still + R"("})"), false, false, false, still},
        {answer(409, R"({"error":"Still being done"})"), false, false, true, "Still being done"},
        {answer(429), false, false, false, std::string(kDayServerBusy)},
        {answer(503, R"({"error":"down"})"), false, false, false, std::string(kDayServerBusy)},
        {answer(400, R"({"error":""})"), false, false, true, std::string(kDayRefused)},
        {answer(400, R"({"error":5})"), false, false, true, std::string(kDayRefused)},
        {answer(422, R"({"error":"Closed"})"), false, false, true, "Closed"},
    };
    for (const Case& c : cases) {
        const DaySendOutcome out = day_send_outcome(c.reply);
        const std::string label = c.reply ? std::to_string(c.reply->status) : "no answer";
        EXPECT_EQ(out.sent, c.sent) << label;
        EXPECT_EQ(out.signed_out, c.signed_out) << label;
        EXPECT_EQ(out.permanent, c.permanent) << label;
        EXPECT_EQ(out.error, c.error) << label;
    }
}

TEST_F(DaySendTest, OneHashKeepsOneKeyAndAChangedHashGetsANewOne) {
    const std::string first = ok(engine().save_day_sync(kDay0, "h1"));
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(ok(engine().save_day_sync(kDay0, "h1")), first);
    ok(engine().record_day_send(answer(200), {kDay0, first, "h1"}, kT0));

    const std::string second = ok(engine().save_day_sync(kDay0, "h2"));
    EXPECT_NE(second, first);
    const DaySync row = ok(side().get_day_sync(kDay0)).value();
    EXPECT_EQ(row.key, second);
    EXPECT_EQ(row.sent_hash, "h1");  // the accepted send is kept
    EXPECT_EQ(row.sent_at, kT0);
}

TEST_F(DaySendTest, NoRandomKeyMeansNothingIsStoredAndTheCallFails) {
    {
        FailingRandom failing;
        EXPECT_EQ(engine().save_day_sync(kDay0, "h1").error(), std::string(kDayNoKey));
    }
    EXPECT_EQ(ok(side().get_day_sync(kDay0)), std::nullopt);
    EXPECT_EQ(ok(engine().save_day_sync(kDay0, "h1")).size(), 36u);
}

TEST_F(DaySendTest, ALateAnswerToAnOlderVersionOfTheDayChangesNothing) {
    const std::string old_key = ok(engine().save_day_sync(kDay0, "old"));
    const std::string new_key = ok(engine().save_day_sync(kDay0, "new"));
    ok(engine().record_day_send(answer(200), {kDay0, new_key, "new"}, kT0));
    for (uint16_t status : {400, 200, 503}) {
        ok(engine().record_day_send(answer(status, R"({"error":"Old"})"), {kDay0, old_key, "old"},
                                    kT0 + 9));
        // The same hash under another key is another request too.
        ok(engine().record_day_send(answer(status), {kDay0, old_key, "new"}, kT0 + 9));
    }
    const DaySync row = ok(side().get_day_sync(kDay0)).value();
    EXPECT_EQ(std::tie(row.key, row.hash), std::tie(new_key, "new"));
    EXPECT_EQ(row.sent_hash, "new");
    EXPECT_EQ(row.sent_at, kT0);
    EXPECT_EQ(row.error, std::nullopt);
    EXPECT_FALSE(row.error_permanent);
}

TEST_F(DaySendTest, AnswersAreStoredAnd401SignsOutKeepingTheRestOfTheSignIn) {
    sign_in_with_client();
    const std::string key = ok(engine().save_day_sync(kDay0, "h"));
    ok(engine().record_day_send(answer(503), {kDay0, key, "h"}, kT0));
    EXPECT_EQ(ok(side().get_day_sync(kDay0))->error, std::string(kDayServerBusy));

    ok(engine().record_day_send(answer(200), {kDay0, key, "h"}, kT0 + 5));
    DaySync row = ok(side().get_day_sync(kDay0)).value();
    EXPECT_FALSE(row.error);
    EXPECT_FALSE(row.error_permanent);
    EXPECT_EQ(row.sent_hash, "h");

    const std::string key2 = ok(engine().save_day_sync(kDay0, "h2"));
    ok(engine().record_day_send(answer(401), {kDay0, key2, "h2"}, kT0 + 10));
    EXPECT_FALSE(ok(side().get_setting(kSessionToken)));
    EXPECT_EQ(ok(side().get_setting(kSessionEmail)), "a@b.c");
    EXPECT_EQ(ok(side().get_setting(kSessionOrgs)), R"([["o1","One"]])");
    EXPECT_EQ(ok(side().get_setting(kSessionOrgId)), "o1");
    EXPECT_EQ(ok(side().get_day_sync(kDay0))->error, std::string(kDaySignInAgain));

    // A day never attempted has no row, and none is made.
    ok(engine().record_day_send(answer(200), {kDay0 + 86400, key, "h"}, kT0));
    EXPECT_FALSE(ok(side().get_day_sync(kDay0 + 86400)));
}

TEST_F(DaySendTest, InputsReadTheClientsOnlyForConfirmedTimeWhileSignedIn) {
    ok(side().insert_sample(FinishedSession{"editor", "plan", std::nullopt, kT0, kT0 + 600}));
    DaySendInputs in = ok(engine().day_send_inputs(kDay0, 0));
    EXPECT_EQ(in.samples.size(), 1u);
    EXPECT_FALSE(in.has_confirmed);
    EXPECT_TRUE(in.clients.empty());

    sign_in_with_client();
    confirmed_hour(kT0 + 3600);
    ok(side().upsert_day_sync(kDay0, "k", "h"));
    ok(side().delete_setting(kSessionToken));
    in = ok(engine().day_send_inputs(kDay0, 0));
    EXPECT_TRUE(in.has_confirmed);
    EXPECT_FALSE(in.session);
    EXPECT_TRUE(in.clients.empty());
    EXPECT_EQ(in.day_sync->key, "k");

    sign_in();
    in = ok(engine().day_send_inputs(kDay0, 0));
    ASSERT_TRUE(in.session);
    EXPECT_EQ(in.session->token, "tok");
    EXPECT_FALSE(in.clients.empty());
}

TEST_F(DaySendTest, TheDateIsTheLocalDateOfTheDayEastAndWestOfUtc) {
    // 2026-03-02 begins at 23:00 UTC the day before at UTC+1, and at 05:00 UTC at UTC-5.
    EXPECT_EQ(ok(engine().day_send_inputs(kDay0 - 3600, 3600)).date, "2026-03-02");
    EXPECT_EQ(ok(engine().day_send_inputs(kDay0 + 5 * 3600, -5 * 3600)).date, "2026-03-02");
    // Asked an hour of daylight saving later, the date stays.
    EXPECT_EQ(ok(engine().day_send_inputs(kDay0 - 3600, 7200)).date, "2026-03-02");
}

TEST_F(DaySendTest, DaysWithASendStateAreListedNewestFirstWithinTheRange) {
    for (int64_t day : {kDay0 - 86400 * 20, kDay0 - 86400, kDay0, kDay0 + 86400})
        ok(side().upsert_day_sync(day, "k", "h"));
    EXPECT_EQ(ok(engine().days_with_send_state(kDay0 - 86400 * 14, kDay0 + 86400)),
              (std::vector<int64_t>{kDay0, kDay0 - 86400}));
}
