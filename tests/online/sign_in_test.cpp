#include "online/sign_in.hpp"

#include <gtest/gtest.h>

#include "fake_online_engine.hpp"
#include "fake_server/fake_server.hpp"
#include "loopback.hpp"

using namespace tidemark;

namespace {

class SignInCode : public ::testing::Test {
  protected:
    void SetUp() override { bypass_proxies_for_loopback(); }
    void script(int status, std::string body) {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        server.script("/api/v1/tidemark-app/auth/send-code", r);
    }
    FakeServer server;
    ServerApi api = std::move(*build_server_api(server.base()));
};

}  // namespace

TEST_F(SignInCode, PostsTheTrimmedAddressWithoutTokenOrKey) {
    ASSERT_TRUE(request_sign_in_code(api, "  a@b.c \t").has_value());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/api/v1/tidemark-app/auth/send-code");
    EXPECT_EQ(reqs[0].body, "{\"email\":\"a@b.c\"}");
    EXPECT_FALSE(reqs[0].header("Authorization").has_value());
    EXPECT_FALSE(reqs[0].header("Idempotency-Key").has_value());
}

TEST_F(SignInCode, RefusalsReadTheServerOrFallBack) {
    struct Case {
        int status;
        std::string body;
        std::string want;
    };
    const std::string fallback = "Could not send the code. Check the email address and try again.";
    for (const Case& c : std::vector<Case>{
             {429, "{\"error\":\"Slow down\"}",
              "Too many tries. Wait a minute, then ask for a new code."},
             {400, "{\"error\":\"That address looks wrong.\"}", "That address looks wrong."},
             {201, "", fallback},
             {500, "<html>", fallback},
         }) {
        script(c.status, c.body);
        auto r = request_sign_in_code(api, "a@b.c");
        ASSERT_FALSE(r.has_value()) << c.status;
        EXPECT_EQ(r.error(), c.want);
    }
    auto unreachable = build_server_api(unreachable_base());
    auto r = request_sign_in_code(*unreachable, "a@b.c");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

TEST(SignInReply, ReadsTokenBusinessesAndWhereToStart) {
    const nlohmann::json orgs = nlohmann::json::array({{{"id", "o1"}, {"name", "One"}},
                                                       {{"id", 7}, {"name", "Skipped"}},
                                                       "junk",
                                                       {{"id", "o2"}, {"name", "Two"}}});
    struct Case {
        nlohmann::json body;
        std::string want_org;  // empty: refused with `want_error`
        std::string want_error;
    };
    const std::string not_understood = "The sign-in answer was not understood";
    const std::string no_business =
        "This email is not part of a Marrowfen business yet. Ask the owner to add you.";
    for (const Case& c : std::vector<Case>{
             {{{"token", "t"}, {"orgs", orgs}, {"homeOrgId", "o2"}}, "o2", ""},
             {{{"token", "t"}, {"orgs", orgs}, {"homeOrgId", "nope"}}, "o1", ""},
             {{{"token", "t"}, {"orgs", orgs}, {"homeOrgId", 7}}, "o1", ""},
             {{{"token", ""}, {"orgs", orgs}}, "o1", ""},
             {{{"token", 5}, {"orgs", orgs}}, "", not_understood},
             {{{"orgs", orgs}}, "", not_understood},
             {nullptr, "", not_understood},
             {{{"token", "t"}, {"orgs", {{{"id", 1}, {"name", "N"}}}}}, "", no_business},
             {{{"token", "t"}, {"orgs", "o1"}}, "", no_business},
         }) {
        auto r = read_sign_in_reply(c.body);
        if (c.want_org.empty()) {
            ASSERT_FALSE(r.has_value()) << c.body.dump();
            EXPECT_EQ(r.error(), c.want_error);
        } else {
            ASSERT_TRUE(r.has_value()) << c.body.dump();
            EXPECT_EQ(r->org_id, c.want_org);
            EXPECT_EQ(r->orgs, (std::vector<Org>{{"o1", "One"}, {"o2", "Two"}}));
        }
    }
}

TEST(SignInReply, SessionInfoKeepsItsKeyOrderAndNullName) {
    SessionInfo info;
    info.email = "a@b.c";
    info.org_id = "gone";
    info.orgs = {{"o1", "One \"1\""}};
    EXPECT_EQ(session_info_json(info),
              "{\"email\":\"a@b.c\",\"orgId\":\"gone\",\"orgName\":null,\"orgs\":[{\"id\":\"o1\","
              "\"name\":\"One \\\"1\\\"\"}]}");
}

namespace {

class SignInFlow : public SignInCode {
  protected:
    FakeOnlineEngine engine;
};

}  // namespace

TEST_F(SignInFlow, CodeCheckStoresTheSessionWithItsTokenProtected) {
    auto info = verify_sign_in_code(engine, api, engine.protection, " a@b.c ", " 123456\n");
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(server.requests().back().body, R"({"code":"123456","email":"a@b.c"})");
    EXPECT_EQ(info->email, "a@b.c");
    EXPECT_EQ(info->org_id, "org-1");
    EXPECT_EQ(info->orgs.size(), 2u);
    ASSERT_TRUE(engine.session_token.has_value());
    EXPECT_EQ(engine.session_token->find("fake-token"), std::string::npos);
    EXPECT_EQ(unprotect_secret(engine.protection, *engine.session_token), "fake-token-1");
}

TEST_F(SignInFlow, RefusedCodesAndUnstorableAnswersStoreNothing) {
    FakeReply r;
    r.status = 401;
    r.body = R"({"error":"That code has expired."})";
    server.script("/api/v1/tidemark-app/auth/verify", r);
    EXPECT_EQ(verify_sign_in_code(engine, api, engine.protection, "a@b.c", "1").error(),
              "That code has expired.");
    r.status = 429;
    r.body = "";
    server.script("/api/v1/tidemark-app/auth/verify", r);
    EXPECT_EQ(verify_sign_in_code(engine, api, engine.protection, "a@b.c", "1").error(),
              "That code did not work. Check it and try again.");
    EXPECT_FALSE(engine.session_token.has_value());

    const nlohmann::json granted = {{"token", "t"}, {"orgs", {{{"id", "o1"}, {"name", "One"}}}}};
    engine.protection.fail_protect_with = "The system refused.";
    EXPECT_EQ(store_sign_in(engine, engine.protection, "a@b.c", granted).error(),
              "The system refused.");
    EXPECT_FALSE(engine.session_token.has_value());
    engine.protection.fail_protect_with.reset();
    engine.fail_with = "disk I/O error";
    EXPECT_EQ(store_sign_in(engine, engine.protection, "a@b.c", granted).error(), "disk I/O error");
}

TEST_F(SignInFlow, SwitchingBusinessOnlyToOneOfTheUsers) {
    EXPECT_EQ(switch_business(engine, "o1").error(), "Sign in first");
    engine.sign_in("t", "o1");
    engine.orgs.push_back({"o2", "Two"});
    EXPECT_EQ(switch_business(engine, "O2").error(), "You are not part of that business");
    auto info = switch_business(engine, "o2");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->org_id, "o2");
    EXPECT_EQ(info->org_name, "Two");
}
