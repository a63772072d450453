#include "http/client.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "fake_server/fake_server.hpp"

using namespace tidemark;

namespace {

class HttpClient : public ::testing::Test {
  protected:
    void SetUp() override { setenv("no_proxy", "127.0.0.1,localhost", 1); }
    FakeServer server;

    std::expected<HttpReply, HttpFailure> get(const std::string& path, HttpLimits limits = {}) {
        HttpRequest request;
        request.url = server.base() + path;
        request.limits = limits;
        return http_request(request);
    }
};

}  // namespace

// Whether or not the server announces the length, an answer past the bound
// is not read on: the client fails saying so, after a small part of it.
TEST_F(HttpClient, AnAnswerOverItsBoundFailsAfterAFewMegabytes) {
    FakeReply endless;
    endless.generated_bytes = 100 * kMiB;
    server.script("/endless", endless);
    FakeReply announced;
    announced.body = std::string(4 * kMiB + 1, ' ');
    server.script("/announced", announced);

    for (const char* path : {"/endless", "/announced"}) {
        auto reply = get(path);
        ASSERT_FALSE(reply.has_value()) << path;
        EXPECT_TRUE(reply.error().too_large) << path;
        EXPECT_EQ(reply.error().status, 200) << path;
        EXPECT_EQ(reply.error().text, "The answer is larger than the limit of 4 MiB.") << path;
    }
    // What the kernel's buffers take besides the bound.
    EXPECT_LT(server.generated_bytes_sent(), 16 * kMiB);
}

TEST_F(HttpClient, AnAnswerOfExactlyTheBoundIsReadWhole) {
    FakeReply full;
    full.body = std::string(kMiB, 'x');
    server.script("/full", full);
    HttpLimits limits;
    limits.max_bytes = kMiB;
    auto reply = get("/full", limits);
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body.size(), static_cast<size_t>(kMiB));
}

TEST_F(HttpClient, ARequestPastItsDeadlineFails) {
    FakeReply late;
    late.delay_ms = 5000;
    server.script("/late", late);
    HttpLimits limits;
    limits.total = std::chrono::milliseconds(300);
    auto reply = get("/late", limits);
    ASSERT_FALSE(reply.has_value());
    EXPECT_FALSE(reply.error().too_large);
    EXPECT_NE(reply.error().text.find("timed out"), std::string::npos) << reply.error().text;
}

TEST_F(HttpClient, MethodsBodiesAndHeadersGoAsGiven) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::vector<std::string> headers;
        std::string seen_method;
        std::string seen_body;
        std::optional<std::string> seen_type;
    };
    const Case cases[] = {
        {"GET", std::nullopt, {}, "GET", "", std::nullopt},
        {"POST", std::nullopt, {}, "POST", "", std::nullopt},
        {"POST",
         "a=1",
         {"Content-Type: application/x-www-form-urlencoded"},
         "POST",
         "a=1",
         "application/x-www-form-urlencoded"},
        {"PUT", "{}", {"Content-Type: application/json"}, "PUT", "{}", "application/json"},
        {"DELETE", std::nullopt, {}, "DELETE", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        HttpRequest request;
        request.url = server.base() + "/echo";
        request.method = c.method;
        request.body = c.body;
        request.headers = c.headers;
        request.headers.push_back("X-Mark: 1");
        ASSERT_TRUE(http_request(request).has_value());
        const RecordedRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, c.seen_method);
        EXPECT_EQ(seen.body, c.seen_body);
        EXPECT_EQ(seen.header("Content-Type"), c.seen_type);
        EXPECT_EQ(seen.header("X-Mark"), "1");
        EXPECT_EQ(seen.header("Expect"), std::nullopt);
    }
}

TEST(HttpSizes, SizesReadAsTheUserSaysThem) {
    EXPECT_EQ(size_text(4 * kMiB), "4 MiB");
    EXPECT_EQ(size_text(1500), "1500 bytes");
}
