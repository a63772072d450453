#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "fake_server/fake_server.hpp"
#include "loopback.hpp"
#include "online/api.hpp"
#include "online/feedback.hpp"
#include "online/url.hpp"

using namespace tidemark;
using namespace std::chrono_literals;

namespace {

class Transport : public ::testing::Test {
  protected:
    void SetUp() override { bypass_proxies_for_loopback(); }

    ServerApi api(std::string_view base, std::chrono::milliseconds timeout = kServerTimeout) {
        auto built = build_server_api(base, timeout);
        EXPECT_TRUE(built.has_value());
        return std::move(*built);
    }

    FakeServer server;
};

FakeReply reply_of(int status, std::string body, int64_t delay_ms = 0) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.delay_ms = delay_ms;
    return r;
}

std::set<std::string> header_names(const RecordedRequest& r) {
    std::set<std::string> names;
    for (const auto& [n, v] : r.headers) names.insert(n);
    return names;
}

class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST_F(Transport, SendsExactlyTheNamedHeadersAndSortedCompactBody) {
    ServerApi a = api(server.base() + "///");
    EXPECT_EQ(a.base(), server.base());

    nlohmann::json body = nlohmann::json::object();
    body["email"] = "a@b.c";
    body["code"] = "123456";
    body["b\xC3\xA9"] = "x\xFFy";  // ill-formed UTF-8 is repaired, not thrown on
    auto reply = a.send({app_path("/feedback"), "tok", "key-1", body, "POST"});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const RecordedRequest& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/v1/tidemark-app/feedback");
    EXPECT_EQ(r.body, "{\"b\xC3\xA9\":\"x\xEF\xBF\xBDy\",\"code\":\"123456\",\"email\":\"a@b.c\"}");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    EXPECT_EQ(r.header("Idempotency-Key"), "key-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(header_names(r), (std::set<std::string>{"Accept", "Authorization", "Content-Length",
                                                      "Content-Type", "Host", "Idempotency-Key"}));
}

TEST_F(Transport, LargeBodyGoesWithoutWaitingForContinue) {
    ServerApi a = api(server.base());
    nlohmann::json body = {{"note", std::string(100'000, 'n')}};
    auto reply = a.send({app_path("/feedback"), "tok", "k", body, "POST"});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_FALSE(reqs[0].header("Expect").has_value());
    EXPECT_EQ(reqs[0].body.size(), 100'000u + 11);
}

TEST_F(Transport, BareRequestCarriesNoTokenKeyOrBody) {
    ServerApi a = api(server.base());
    ASSERT_TRUE(a.send({app_path("/auth/send-code"), {}, {}, {}, "POST"}).has_value());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, "");
    EXPECT_EQ(header_names(reqs[0]), (std::set<std::string>{"Accept", "Content-Length", "Host"}));
}

TEST_F(Transport, OnlyExactUpperCaseMethodNamesChooseTheMethod) {
    ServerApi a = api(server.base());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET", "GET"},  {"PUT", "PUT"},  {"DELETE", "DELETE"}, {"POST", "POST"},
        {"get", "POST"}, {"Put", "POST"}, {"", "POST"},         {"PATCH", "POST"},
    };
    for (const auto& [method, _] : cases) ASSERT_TRUE(a.send({"/api/v1/x", {}, {}, {}, method}));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reqs[i].method, cases[i].second) << "method text '" << cases[i].first << "'";
}

TEST_F(Transport, KeepsStatusAndReadsBodiesThatAreNotJsonAsNull) {
    ServerApi a = api(server.base());
    const std::string path = "/api/v1/tidemark-app/days";
    struct Case {
        int status;
        std::string body;
        nlohmann::json want;
    };
    const std::vector<Case> cases = {
        {204, "", nullptr},
        {502, "<html><body>Bad gateway</body></html>", nullptr},
        {200, "{\"ok\":true}", {{"ok", true}}},
        {409, "{\"error\":\"still being done\"}", {{"error", "still being done"}}},
        {200, "\xEF\xBB\xBF{}", nullptr},
    };
    for (const Case& c : cases) {
        server.script(path, reply_of(c.status, c.body));
        auto reply = a.send({path, "t", "k", nlohmann::json::object(), "POST"});
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.want) << c.body;
    }
}

TEST_F(Transport, SlowOrMissingServerIsATransportFailureNotAHang) {
    ServerApi slow = api(server.base(), 300ms);
    server.script("/api/v1/tidemark-app/live", reply_of(204, "", 5000));
    auto reply = slow.send({app_path("/live"), "t", {}, {}, "PUT"});
    ASSERT_FALSE(reply.has_value());
    EXPECT_NE(reply.error().find("imed out"), std::string::npos) << reply.error();

    auto refused = api(unreachable_base()).send({"/api/v1/x", {}, {}, {}, "GET"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
}

TEST_F(Transport, BusinessIdIsEncodedInQueries) {
    const std::string odd = "org 2/b&c=d#\xC3\xA9+";
    EXPECT_EQ(clients_path(odd),
              "/api/v1/tidemark-app/clients?orgId=org%202%2Fb%26c%3Dd%23%C3%A9%2B");
    EXPECT_EQ(live_path("org-1._~"), "/api/v1/tidemark-app/live?orgId=org-1._~");
    EXPECT_EQ(with_query("/p", {}), "/p");
    EXPECT_EQ(with_query("/p", {{"a b", "1"}, {"c", ""}}), "/p?a%20b=1&c=");

    // The server reads the very id back, not a cut or split one.
    ServerApi a = api(server.base());
    auto reply = a.send({clients_path("org 2/b&c"), "t", {}, {}, "GET"});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body["clients"].is_array());
}

TEST(ServerErrorText, ServerSentenceOnlyWhenANonEmptyText) {
    const std::string fb = "Fallback.";
    struct Case {
        nlohmann::json body;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{
             {{{"error", "Nope."}}, "Nope."},
             {{{"error", "  "}}, "  "},
             {{{"error", ""}}, fb},
             {{{"error", 7}}, fb},
             {{{"message", "x"}}, fb},
             {nullptr, fb},
             {nlohmann::json::array({"error"}), fb},
         }) {
        EXPECT_EQ(server_error_text(c.body, fb), c.want) << c.body.dump();
    }
}

TEST(ServerBaseUrl, EnvironmentOverridesTheBuiltInAddress) {
    {
        EnvVar env("TIDEMARK_API", nullptr);
        const std::string builtin = server_base_url();
        EXPECT_TRUE(builtin.starts_with("https://")) << builtin;
        EXPECT_FALSE(builtin.ends_with("/"));
        EnvVar bad("TIDEMARK_API", "http://h\xFF/");
        EXPECT_EQ(server_base_url(), builtin);
    }
    EnvVar env("TIDEMARK_API", "http://127.0.0.1:9//");
    EXPECT_EQ(server_base_url(), "http://127.0.0.1:9");
    auto api = new_server_api();
    ASSERT_TRUE(api.has_value());
    EXPECT_EQ(api->base(), "http://127.0.0.1:9");
}

TEST(Feedback, NamesThePlatformItRunsOn) {
    nlohmann::json body = feedback_body("org-1", "Nice.", "0.1.0");
    EXPECT_EQ(body.dump(),
              "{\"appVersion\":\"0.1.0\",\"note\":\"Nice.\",\"orgId\":\"org-1\",\"os\":\"Linux\"}");
}
