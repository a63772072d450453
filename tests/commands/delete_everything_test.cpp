#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>

#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "engine/services.hpp"
#include "engine/session.hpp"
#include "harness.hpp"
#include "online/api.hpp"
#include "platform/fake/token_protection.hpp"
#include "rules/rule_rows.hpp"
#include "store/store.hpp"

using namespace tidemark;

namespace {

constexpr int64_t kDay = 1772409600;  // 2026-03-02 00:00 UTC
constexpr int64_t kNow = kDay + 20 * 3600;

Store open_db(const std::filesystem::path& dir) {
    auto store = open_store((dir / "tidemark.db").string());
    if (!store) throw std::runtime_error(store.error());
    return std::move(*store);
}

int64_t stored_stretches(Store& store) {
    return static_cast<int64_t>(store
                                    .samples_between(std::numeric_limits<int64_t>::min() / 2,
                                                     std::numeric_limits<int64_t>::max() / 2)
                                    .value()
                                    .size());
}

// Records each request with how many stretches were stored when it was
// made, and answers every one alike.
class WatchingTransport final : public ApiTransport {
  public:
    WatchingTransport(const std::filesystem::path& dir, ApiReply reply)
        : store_(open_db(dir)), reply_(std::move(reply)) {}
    ApiReply send(const ApiRequest& request) override {
        sent.push_back(request);
        stored_when_sent.push_back(stored_stretches(store_));
        return reply_;
    }
    std::vector<ApiRequest> sent;
    std::vector<int64_t> stored_when_sent;

  private:
    Store store_;
    ApiReply reply_;
};

struct Case {
    const char* name;
    bool signed_in;
    bool live_shared;
    bool offline;
    bool withdraws;  // a DELETE of the live status is made
};

std::string status(bool signed_in, int64_t noted_today) {
    return std::string(R"({"consented":true,"pausedUntil":null,"running":)") +
           (signed_in ? "true" : "false") + R"(,"notedSecsToday":)" + std::to_string(noted_today) +
           R"(,"needsSignIn":)" + (signed_in ? "false" : "true") + "}";
}

}  // namespace

TEST(DeleteEverything, WithdrawsWhatIsSharedThenDeletesTheTrackingAndKeepsTheRest) {
    const Case cases[] = {
        {"shared, server answers", true, true, false, true},
        {"shared, offline", true, true, true, true},
        {"signed in, nothing shared", true, false, false, false},
        {"shared, but signed out", false, true, false, false},
    };
    const char* const kForgotten[] = {
        "calendar_refresh", "calendar_email", "calendar_expired", "google_refresh",
        "google_email",     "google_expired", "live_state",       "live_client_id",
        "live_client_name", "live_since",     "live_sent_at",     "live_try_at",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness folder;  // only for its temporary folder
        const std::filesystem::path dir = folder.dir();
        int64_t rule_count = 0;
        int64_t client_count = 0;
        {
            Store seed = open_db(dir);
            const int64_t acme = seed.add_client_named("Acme").value().id;
            Rule rule;
            rule.kind = RuleKind::Program;
            rule.pattern = "editor";
            rule.client_id = acme;
            ASSERT_TRUE(write_rule(seed, rule));
            rule_count = static_cast<int64_t>(load_rules(seed).value().size());
            client_count = static_cast<int64_t>(seed.list_clients().value().size());
            ASSERT_TRUE(
                seed.insert_sample({"editor", "plan", std::nullopt, kDay - 7200, kDay - 3600}));
            ASSERT_TRUE(
                seed.insert_sample({"editor", "plan", std::nullopt, kDay + 3600, kDay + 7200}));
            ASSERT_TRUE(
                seed.insert_sample({"mail", "inbox", std::nullopt, kDay + 7200, kDay + 7500}));
            for (const char* key : kForgotten) {
                ASSERT_TRUE(seed.set_setting(key, "1"));
            }
            if (!c.live_shared) {
                ASSERT_TRUE(seed.delete_setting(kLiveState));
            }
            ASSERT_TRUE(seed.set_setting(kLiveShare, "on"));
        }

        FakeTokenProtection protection;
        auto engine = std::make_shared<Engine>(open_db(dir), std::vector<std::string>{},
                                               TrackingValues{}, protection);
        engine->set_sign_in_required(true);
        ASSERT_TRUE(engine->accept_consent(kNow - 60));
        if (c.signed_in) {
            const std::string sealed = protect_secret(protection, "tok-1").value();
            ASSERT_TRUE(
                engine->save_session(sealed, "a@b.c", {{"org-1", "Harbour & Co"}}, "org-1"));
        }
        auto api = std::make_shared<WatchingTransport>(
            dir, c.offline ? ApiReply(std::unexpected("Could not connect"))
                           : ApiReply(ApiAnswer{204, {}}));
        CommandState state;
        state.engine = engine;
        state.api = api;
        state.clock = {[] { return kNow; }, [](int64_t) { return 0; }};

        const CommandArgs none(nlohmann::json::object());
        EXPECT_EQ(dispatch_command(state, "get_status", none),
                  (CommandAnswer{true, status(c.signed_in, 3900)}));
        EXPECT_EQ(dispatch_command(state, "delete_everything", none),
                  (CommandAnswer{true, status(c.signed_in, 0)}));
        EXPECT_EQ(dispatch_command(state, "get_status", none),
                  (CommandAnswer{true, status(c.signed_in, 0)}));

        if (c.withdraws) {
            ASSERT_EQ(api->sent.size(), 1u);
            EXPECT_EQ(api->sent[0].method, "DELETE");
            EXPECT_EQ(api->sent[0].path, "/api/v1/tidemark-app/live?orgId=org-1");
            EXPECT_EQ(api->sent[0].token, "tok-1");
            EXPECT_EQ(api->stored_when_sent[0], 3);  // before anything was deleted
        } else {
            EXPECT_TRUE(api->sent.empty());
        }

        Store after = open_db(dir);
        EXPECT_EQ(stored_stretches(after), 0);
        for (const char* key : kForgotten)
            EXPECT_EQ(after.get_setting(key).value(), std::nullopt) << key;
        EXPECT_EQ(after.get_setting(kLiveShare).value(), "on");
        EXPECT_EQ(after.get_setting(kSessionToken).value().has_value(), c.signed_in);
        EXPECT_EQ(static_cast<int64_t>(after.list_clients().value().size()), client_count);
        EXPECT_EQ(static_cast<int64_t>(load_rules(after).value().size()), rule_count);
    }
}
