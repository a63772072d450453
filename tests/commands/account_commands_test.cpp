#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/session.hpp"
#include "fake_server/fake_server.hpp"
#include "harness.hpp"
#include "store/store.hpp"

using namespace tidemark;

namespace {

constexpr int64_t kDay = 1772409600;  // 2026-03-02 00:00 UTC
const std::string kClock = "@now " + std::to_string(kDay + 20 * 3600) + "\n@offset 0\n";
const std::string kSignIn = "verify_code\t{\"email\":\"a@b.c\",\"code\":\"123\"}\n";

std::string day_args(bool force) {
    return "{\"dayStart\":" + std::to_string(kDay) + ",\"force\":" + (force ? "true" : "false") +
           "}";
}

class AccountCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
    }
    std::vector<std::string> run(const std::string& script, const std::string& base = "") {
        return h.run(kClock + script,
                     "TIDEMARK_API='" + (base.empty() ? server.base() : base) + "'", "");
    }
    void script(const std::string& route, int status, std::string body = "") {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        server.script("/api/v1/tidemark-app" + route, r);
    }
    Store store() {
        auto opened = open_store((h.data_dir() / "tidemark.db").string());
        if (!opened) throw std::runtime_error(opened.error());
        return std::move(*opened);
    }
    // An hour of the day on the business's client "Acme", confirmed.
    void confirm_an_hour_on_acme() {
        Store s = store();
        int64_t acme = 0;
        const std::vector<Client> clients = s.list_clients().value();
        for (const Client& c : clients)
            if (c.remote_id == "cl-1") acme = c.id;
        ASSERT_NE(acme, 0);
        const int64_t from = kDay + 9 * 3600;
        ASSERT_TRUE(s.insert_sample({"editor", "plan", std::nullopt, from, from + 3600}));
        ASSERT_TRUE(s.assign_range(from, from + 3600, acme, std::nullopt));
        ASSERT_TRUE(s.confirm_range(from, from + 3600));
    }
    std::vector<RecordedRequest> requests_to(std::string_view path) {
        std::vector<RecordedRequest> out;
        for (RecordedRequest& r : server.requests())
            if (r.path == path) out.push_back(std::move(r));
        return out;
    }

    FakeServer server;
    test::Harness h;
};

}  // namespace

TEST_F(AccountCommands, SignInByCodeStoresTheSignInAndFetchesTheClients) {
    auto lines =
        run("send_code\t{\"email\":\"  a@b.c \"}\n"
            "account_info\n" +
            kSignIn + "account_info\nclients\n");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "ok\tnull");
    EXPECT_EQ(lines[3], "ok\tnull");
    const std::string info =
        R"({"email":"a@b.c","orgId":"org-1","orgName":"Harbour & Co","orgs":[{"id":"org-1","name":"Harbour & Co"},{"id":"org 2/b&c","name":"Second Business"}]})";
    EXPECT_EQ(lines[4], "ok\t" + info);
    EXPECT_EQ(lines[5], "ok\t" + info);
    EXPECT_NE(lines[6].find(R"("name":"Acme","remote":true)"), std::string::npos) << lines[6];

    const auto sent = requests_to("/api/v1/tidemark-app/auth/send-code");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"email":"a@b.c"})");
    EXPECT_EQ(requests_to("/api/v1/tidemark-app/clients").size(), 2u);  // after verify, and clients

    script("/auth/send-code", 429);
    lines = run("send_code\t{\"email\":\"a@b.c\"}\n");
    EXPECT_EQ(lines.back(), "refused\tToo many tries. Wait a minute, then ask for a new code.");
}

// A business client whose name is taken is named to the user after each
// refresh, until a refresh finds the clash gone.
TEST_F(AccountCommands, ClientsLeftOutOfTheListAreNamedUntilTheClashIsGone) {
    run(kSignIn);
    script("/clients", 200,
           R"({"clients":[{"id":"cl-1","name":"Acme","projects":[],"fallbackIsGeneral":false},)"
           R"({"id":"cl-3","name":"ACME","projects":[],"fallbackIsGeneral":false}]})");
    auto lines = run("clients_left_out\nclients_left_out\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], R"(ok	["ACME"])");
    EXPECT_EQ(lines[3], "ok\t[]") << "the next list holds no clash";
    EXPECT_EQ(run("sign_out\nclients_left_out\n").back(), "ok\t[]");
}

TEST_F(AccountCommands, AConfirmedDayKeepsItsKeyThroughFailuresUntilSent) {
    run(kSignIn);
    confirm_an_hour_on_acme();

    // The server cannot be reached: the day waits, its key already stored.
    FakeServer gone_server;
    const std::string gone = gone_server.base();
    gone_server.stop();
    auto lines = run("send_day\t" + day_args(false) + "\n", gone);
    EXPECT_EQ(
        lines.back(),
        R"(ok	{"signedIn":true,"business":"Harbour & Co","status":"waiting","message":"Could not reach Marrowfen. Your day is kept here and will be sent when you are back online.","sentAt":null})");
    const std::string key = store().get_day_sync(kDay)->value().key;

    script("/days", 422, R"({"error":"Closed"})");
    lines = run("send_day\t" + day_args(false) + "\nsend_day\t" + day_args(false) + "\nsend_day\t" +
                day_args(true) + "\nsend_state\t{\"dayStart\":" + std::to_string(kDay) +
                "}\nsend_day\t" + day_args(true) + "\n");
    const std::string failed =
        R"(ok	{"signedIn":true,"business":"Harbour & Co","status":"failed","message":"Closed","sentAt":null})";
    const std::string sent =
        R"(ok	{"signedIn":true,"business":"Harbour & Co","status":"sent","message":null,"sentAt":)" +
        std::to_string(kDay + 20 * 3600) + "}";
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], failed);
    EXPECT_EQ(lines[3], failed);  // refused for good: not sent again unless forced
    EXPECT_EQ(lines[4], sent);
    // The state read also tells what the payload carries: the hour, in minutes.
    auto state = nlohmann::json::parse(lines[5].substr(3));
    EXPECT_EQ(state["toSend"]["assignedMinutes"], 60);
    ASSERT_EQ(state["toSend"]["clients"].size(), 1u);
    EXPECT_EQ(state["toSend"]["clients"][0]["minutes"], 60);
    state.erase("toSend");
    EXPECT_EQ(state, nlohmann::json::parse(sent.substr(3)));
    EXPECT_EQ(lines[6], sent);  // the same payload is not sent twice, even forced

    const auto days = requests_to("/api/v1/tidemark-app/days");
    ASSERT_EQ(days.size(), 2u);
    for (const RecordedRequest& r : days) EXPECT_EQ(r.header("Idempotency-Key"), key);
    const auto body = nlohmann::json::parse(days[0].body);
    EXPECT_EQ(body["date"], "2026-03-02");
    EXPECT_EQ(body["orgId"], "org-1");
    EXPECT_EQ(body["assignedMinutes"], 60);
}

TEST_F(AccountCommands, A401SignsOutButKeepsTheEmailAndBusinesses) {
    run(kSignIn);
    confirm_an_hour_on_acme();
    script("/days", 401);
    auto lines = run("send_day\t" + day_args(false) +
                     "\naccount_info\nsend_state\t{\"dayStart\":" + std::to_string(kDay) + "}\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(
        lines[2],
        R"(ok	{"signedIn":false,"business":null,"status":"notConnected","message":null,"sentAt":null})");
    EXPECT_EQ(lines[3], "ok\tnull");
    // Signed out there is nothing to preview, and the state read still names the key.
    EXPECT_EQ(
        lines[4],
        R"(ok	{"signedIn":false,"business":null,"status":"notConnected","message":null,"sentAt":null,"toSend":null})");
    Store s = store();
    EXPECT_FALSE(*s.get_setting(kSessionToken));
    EXPECT_EQ(*s.get_setting(kSessionEmail), "a@b.c");
    EXPECT_EQ(*s.get_setting(kSessionOrgId), "org-1");
    EXPECT_TRUE(s.get_setting(kSessionOrgs)->has_value());
    EXPECT_EQ(s.get_day_sync(kDay)->value().error,
              "Please sign in again. Your day is kept and will be sent after.");

    lines = run("sign_out\naccount_info\n");
    EXPECT_EQ(lines[2], "ok\tnull");
    EXPECT_FALSE(*store().get_setting(kSessionEmail));
}

TEST_F(AccountCommands, LiveSharingBusinessClientsAndFeedback) {
    run(kSignIn);
    auto share_something = [&] {
        Store s = store();
        ASSERT_TRUE(s.set_setting("live_state", "working"));
        ASSERT_TRUE(s.set_setting("live_client_name", "Acme"));
        ASSERT_TRUE(s.set_setting("live_since", "100"));
        ASSERT_TRUE(s.set_setting("live_sent_at", "200"));
    };
    share_something();
    const std::string nothing_shared =
        R"({"state":null,"clientName":null,"since":null,"sentAt":null})";
    auto lines =
        run("live_shared\n"
            "set_live_sharing\t{\"on\":false}\n"
            "set_live_sharing\t{\"on\":true}\n"
            "choose_business\t{\"orgId\":\"org 2/b&c\"}\n"
            "choose_business\t{\"orgId\":\"nope\"}\n"
            "create_client\t{\"key\":\"k-1\",\"name\":\" Zed \"}\n"
            "send_feedback\t{\"key\":\"f-1\",\"note\":\" Nice \"}\n");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2],
              "ok\t"
              R"({"on":true,"state":"working","clientName":"Acme",)"
              R"("since":100,"sentAt":200})");
    EXPECT_EQ(lines[3], "ok\t{\"on\":false," + nothing_shared.substr(1));
    EXPECT_EQ(lines[4], "ok\t{\"on\":true," + nothing_shared.substr(1));
    EXPECT_NE(lines[5].find(R"("orgId":"org 2/b&c","orgName":"Second Business")"),
              std::string::npos)
        << lines[5];
    EXPECT_EQ(lines[6], "refused\tYou are not part of that business");
    EXPECT_NE(lines[7].find(R"("name":"Zed","remote":true)"), std::string::npos) << lines[7];
    EXPECT_EQ(lines[8], "ok\tnull");

    const auto live = requests_to("/api/v1/tidemark-app/live");
    ASSERT_EQ(live.size(), 1u);  // switching on asks nothing
    EXPECT_EQ(live[0].method, "DELETE");
    EXPECT_EQ(live[0].query, "orgId=org-1");
    const auto created = requests_to("/api/v1/tidemark-app/clients");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().header("Idempotency-Key"), "k-1");
    const auto notes = requests_to("/api/v1/tidemark-app/feedback");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].header("Idempotency-Key"), "f-1");
    const auto note = nlohmann::json::parse(notes[0].body);
    EXPECT_EQ(note["note"], "Nice");
    // The build's version, the one the program names itself by.
    EXPECT_EQ(note["appVersion"], TIDEMARK_BUILD_VERSION);

    // Signing out withdraws what is shared, then forgets the sign-in.
    share_something();
    lines = run("sign_out\naccount_info\nlive_shared\n");
    EXPECT_EQ(lines[2], "ok\tnull");
    EXPECT_EQ(lines[3], "ok\tnull");
    EXPECT_EQ(lines[4], "ok\t{\"on\":true," + nothing_shared.substr(1));
    EXPECT_EQ(requests_to("/api/v1/tidemark-app/live").size(), 2u);
}
