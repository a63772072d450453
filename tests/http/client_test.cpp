#include "http/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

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
        EXPECT_EQ(reply.error().kind, HttpFailure::Kind::too_large) << path;
        EXPECT_EQ(reply.error().status, 200) << path;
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
    ASSERT_TRUE(reply.has_value()) << reply.error().detail;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body.size(), static_cast<size_t>(kMiB));
}

// A failure says what kind it was, with the client's own account beside it.
TEST_F(HttpClient, AFailureSaysItsKind) {
    FakeReply late;
    late.delay_ms = 5000;
    server.script("/late", late);
    HttpLimits limits;
    limits.total = std::chrono::milliseconds(300);
    auto reply = get("/late", limits);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, HttpFailure::Kind::timed_out);
    EXPECT_NE(reply.error().detail.find("timed out"), std::string::npos) << reply.error().detail;

    // A port that is bound but not listening refuses the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    auto refused = http_request(request);
    ::close(fd);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpFailure::Kind::could_not_connect);
    EXPECT_EQ(refused.error().status, 0);
    EXPECT_FALSE(refused.error().detail.empty());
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
