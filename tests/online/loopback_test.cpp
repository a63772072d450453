#include "online/loopback.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "online/pkce.hpp"

using namespace tidemark;
using namespace std::chrono_literals;

namespace {

// A client connection to the listener on 127.0.0.1; -1 when refused.
int connect_to(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the answer on `fd` until the listener closes the connection, then
// closes it too. A listener that keeps it open past a bound fails the test
// rather than hanging it.
std::string read_answer(int fd) {
    const timeval bound{10, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string answer;
    char buf[1024];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        answer += "(still open after 10 seconds)";
    close(fd);
    return answer;
}

// Sends `request` (nothing at all when empty) on the connection `fd` and
// reads the answer.
std::string exchange(int fd, std::string_view request) {
    if (!request.empty()) (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return read_answer(fd);
}

std::string visit(uint16_t port, std::string_view request) {
    int fd = connect_to(port);
    if (fd < 0) return "refused";
    return exchange(fd, request);
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string body_of(const std::string& answer) {
    auto gap = answer.find("\r\n\r\n");
    return gap == std::string::npos ? "" : answer.substr(gap + 4);
}

struct Waiting {
    LoopbackListener listener;
    uint16_t port;
    std::atomic<bool> cancel{false};
    std::future<std::expected<RedirectQuery, std::string>> result;

    explicit Waiting(std::chrono::milliseconds timeout = 60s, SocketTables tables = {})
        : listener(std::move(*LoopbackListener::bind_local(std::move(tables)))),
          port(*listener.port()) {
        result = std::async(std::launch::async, [this, timeout] {
            return catch_loopback_redirect(listener, cancel, timeout, "/sso");
        });
    }
    ~Waiting() {
        cancel = true;
        if (result.valid()) result.wait();
    }
};

}  // namespace

TEST(Pkce, ChallengeOfTheKnownVerifier) {
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Loopback, StrayRequestsAreAnsweredAndTheWaitGoesOn) {
    Waiting wait;
    struct Case {
        std::string request;
        std::string status;
    };
    const Case cases[] = {
        {"GET /sso HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /sso?code= HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /sso?state=x&error= HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /a/../sso HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET :99999/sso?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /sso/?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /SSO?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST /sso?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"get /sso?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"garbage\xff\r\n\r\n", "HTTP/1.1 404 Not Found"},
        // A connection that sends nothing is given up after two seconds.
        {"", "HTTP/1.1 408 Request Timeout"},
    };
    for (const Case& c : cases) {
        const std::string answer = visit(wait.port, c.request);
        EXPECT_EQ(status_line(answer), c.status) << c.request;
        EXPECT_NE(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << c.request;
        EXPECT_EQ(wait.result.wait_for(0s), std::future_status::timeout) << c.request;
    }

    const std::string answer =
        visit(wait.port, "GET /sso?code=a%2Bb+c&x=1&&x=2&x=&caf%C3%A9=%FF HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    const std::string page = body_of(answer);
    EXPECT_EQ(page.find('\n'), std::string::npos);
    EXPECT_TRUE(page.starts_with("<!doctype html><meta charset=utf-8><title>Tidemark</title>"));
    EXPECT_NE(page.find("<h2>You can close this tab</h2>"), std::string::npos);
    EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(page.size()) + "\r\n"),
              std::string::npos);
    EXPECT_NE(answer.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);

    auto query = wait.result.get();
    ASSERT_TRUE(query.has_value()) << query.error();
    EXPECT_EQ(*query,
              (RedirectQuery{{"code", "a+b c"}, {"x", "2"}, {"caf\xC3\xA9", "\xEF\xBF\xBD"}}));
}

TEST(Loopback, AnErrorEndsTheWaitLikeACode) {
    Waiting wait;
    EXPECT_EQ(status_line(visit(wait.port, "GET /sso?error=Access+denied&code=x HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK");
    auto query = wait.result.get();
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(*query, (RedirectQuery{{"code", "x"}, {"error", "Access denied"}}));
}

TEST(Loopback, CancelAndDeadlineEndTheWaitAndCancelWins) {
    auto listener = LoopbackListener::bind_local();
    ASSERT_TRUE(listener.has_value());
    std::atomic<bool> cancel{false};
    EXPECT_EQ(catch_loopback_redirect(*listener, cancel, 0ms, "/sso").error(),
              "That took too long. Start the sign-in again.");
    cancel = true;
    EXPECT_EQ(catch_loopback_redirect(*listener, cancel, 0ms, "/sso").error(),
              "Sign-in cancelled.");

    Waiting wait;
    wait.cancel = true;
    EXPECT_EQ(wait.result.get().error(), "Sign-in cancelled.");
}

TEST(Loopback, ClosedListenerLeavesNothingListening) {
    uint16_t port = 0;
    {
        auto listener = LoopbackListener::bind_local();
        ASSERT_TRUE(listener.has_value());
        LoopbackListener moved = std::move(*listener);
        EXPECT_EQ(listener->fd(), -1);
        port = *moved.port();
        EXPECT_NE(port, 0);
    }
    EXPECT_EQ(visit(port, "GET /sso?code=x HTTP/1.1\r\n\r\n"), "refused");
}

namespace {

// Sends `pieces` one after the other, `gap` apart, on one connection, and
// reads the answer until the listener closes the connection.
std::string visit_in_pieces(uint16_t port, const std::vector<std::string>& pieces,
                            std::chrono::milliseconds gap) {
    int fd = connect_to(port);
    if (fd < 0) return "refused";
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(gap);
        (void)send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
    return read_answer(fd);
}

std::vector<std::string> bytes_of(std::string_view text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
}

// What a process of another account reads back after sending `request` to
// the listener: "read N" for the N bytes of the answer (at most 64).
std::string visit_as_another_account(uint16_t port, const std::string& request) {
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c 'trap \"\" PIPE; exec "
        "3<>/dev/tcp/127.0.0.1/" +
        std::to_string(port) + " || exit 9; printf \"" + request +
        "\" >&3 2>/dev/null; echo read $(head -c 64 <&3 2>/dev/null | wc -c)' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

// Browsers promise no request in one piece, and a loaded machine splits
// them: the request is read until its blank line, however it arrives.
TEST(Loopback, RequestsAreReadWholeHoweverTheyArrive) {
    {
        Waiting wait;
        EXPECT_EQ(status_line(visit_in_pieces(
                      wait.port, {"GET /s", "so?code=abc HTTP/1.1\r\nHost: x\r\n", "\r\n"}, 100ms)),
                  "HTTP/1.1 200 OK");
        EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "abc"}}));
    }
    {
        // Longer in all than the two seconds of silence that end a
        // connection, never silent that long.
        Waiting wait;
        EXPECT_EQ(status_line(visit_in_pieces(
                      wait.port, bytes_of("GET /sso?code=slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
                      60ms)),
                  "HTTP/1.1 200 OK");
        EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "slow"}}));
    }
}

// A head that does not end within the bound is refused once the bound is
// read (nothing past it is kept), and the wait goes on.
TEST(Loopback, ARequestLargerThanTheBoundIsRefused) {
    Waiting wait;
    const std::string padded =
        "GET /sso?code=big HTTP/1.1\r\nX-Pad: " + std::string(1 << 20, 'x') + "\r\n\r\n";
    EXPECT_EQ(status_line(visit(wait.port, padded)),
              "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(wait.result.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(status_line(visit(wait.port, "GET /sso?code=small HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "small"}}));
}

// A browser keeps connections open, idle, before and after its requests;
// none of them holds up the redirect on another, and every answer closes
// its connection.
TEST(Loopback, IdleAndKeptAliveConnectionsHoldUpNothing) {
    Waiting wait;
    const int idle = connect_to(wait.port);
    ASSERT_GE(idle, 0);
    const std::string favicon =
        visit(wait.port, "GET /favicon.ico HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(status_line(favicon), "HTTP/1.1 404 Not Found");
    EXPECT_NE(favicon.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_EQ(status_line(
                  visit(wait.port, "GET /sso?code=abc HTTP/1.1\r\nConnection: keep-alive\r\n\r\n")),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "abc"}}));
    // Still unanswered when the redirect was caught, and closed with it.
    char byte;
    EXPECT_EQ(recv(idle, &byte, 1, 0), 0);
    close(idle);
}

// Every account on the computer can reach 127.0.0.1: another account's
// process is turned away unanswered, whatever it sends, and the user's own
// browser still ends the wait.
TEST(Loopback, OnlyTheUsersOwnProcessesCanAnswer) {
    ASSERT_NE(geteuid(), 65534u) << "the test needs an account other than nobody";
    Waiting wait;
    EXPECT_EQ(visit_as_another_account(wait.port, "GET /sso?code=theirs HTTP/1.1\\r\\n\\r\\n"),
              "read 0");
    EXPECT_EQ(wait.result.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(status_line(visit(wait.port, "GET /sso?code=ours HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "ours"}}));
}

namespace {

// A socket on 127.0.0.1 bound to a port of its own, not yet connected, so
// that its row can be written into a stand-in table before the listener
// looks for it; its end as the kernel's table writes it.
int bound_client(std::string& end) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(addr.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(addr.sin_port)));
    end = text;
    return fd;
}

bool connect_bound(int fd, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// A stand-in for the kernel's socket tables, in a folder of the test's own.
struct StandInTables {
    std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("tables-" + std::to_string(getpid()));
    SocketTables tables{folder / "tcp", folder / "tcp6"};
    std::string rows;

    StandInTables() { std::filesystem::create_directories(folder); }
    ~StandInTables() { std::filesystem::remove_all(folder); }

    // A row saying that `uid` owns the socket at `end`, connected to the
    // listener on `port`; with no inode when its process has `let_go` of it.
    void add(const std::string& end, uint16_t port, uid_t uid, bool let_go = false) {
        char row[200];
        std::snprintf(row, sizeof row,
                      "%4zu: %s 0100007F:%04X 01 00000000:00000000 00:00000000 00000000 %5u "
                      "       0 %zu 1 0000000000000000 20 4 30 10 -1\n",
                      rows.size(), end.c_str(), static_cast<unsigned>(port),
                      static_cast<unsigned>(uid), let_go ? 0 : 40000 + rows.size());
        rows += row;
    }
    void write() const {
        const std::string titles =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            "timeout inode\n";
        std::ofstream(tables.ipv4) << titles << rows;
        std::ofstream(tables.ipv6) << titles;
    }
};

}  // namespace

// Another account can open as many connections as it likes and never finish
// a request on any of them: each is closed as soon as it is accepted, unread
// and unanswered, and the user's own browser is answered at once.
TEST(Loopback, ManyStrangersWhoNeverFinishHoldUpNothing) {
    StandInTables stand_in;
    Waiting wait(60s, stand_in.tables);
    std::vector<int> strangers;
    std::string end;
    for (int i = 0; i < 200; ++i) {
        const int fd = bound_client(end);
        ASSERT_GE(fd, 0);
        strangers.push_back(fd);
        stand_in.add(end, wait.port, 65534);
    }
    const int ours = bound_client(end);
    ASSERT_GE(ours, 0);
    stand_in.add(end, wait.port, geteuid());
    stand_in.write();

    const std::string unfinished = "GET /sso?code=theirs HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int fd : strangers) {
        ASSERT_TRUE(connect_bound(fd, wait.port));
        (void)send(fd, unfinished.data(), unfinished.size(), MSG_NOSIGNAL);
    }
    ASSERT_TRUE(connect_bound(ours, wait.port));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(status_line(exchange(ours, "GET /sso?code=ours HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "ours"}}));

    // Queued before ours, each was closed before ours was read: none got a
    // byte of an answer.
    size_t answered = 0, open = 0;
    for (int fd : strangers) {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n > 0) ++answered;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++open;
        close(fd);
    }
    EXPECT_EQ(answered, 0u);
    EXPECT_EQ(open, 0u);
}

// A browser may reach 127.0.0.1 through an IPv6 socket (the mapped address
// ::ffff:127.0.0.1), which the kernel lists with the IPv6 sockets: the
// user's own is answered like any other of theirs.
TEST(Loopback, TheUsersOwnConnectionFromAnIpv6SocketIsAnswered) {
    Waiting wait(10s);
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << "no IPv6 socket could be had: " << std::strerror(errno);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:127.0.0.1", &addr.sin6_addr), 1);
    addr.sin6_port = htons(wait.port);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0)
        << std::strerror(errno);
    EXPECT_EQ(status_line(exchange(fd, "GET /sso?code=six HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "six"}}));
}

// A connection is answered only when the socket tables say the user owns
// its other end; whenever they cannot say so, it is turned away unanswered
// and the wait goes on.
TEST(Loopback, AConnectionWhoseOwnerTheTablesDoNotTellIsTurnedAway) {
    struct Case {
        const char* what;
        bool listed;          // a row for the connecting end
        uint16_t other_port;  // added to our listener's port in the row
        bool let_go;          // the row's socket has no inode
        bool answered;
    };
    const Case cases[] = {
        {"the user's own row", true, 0, false, true},
        {"no row for it", false, 0, false, false},
        {"the user's row, for a connection to another listener", true, 1, false, false},
        {"the user's row, for a socket let go of", true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInTables stand_in;
        Waiting wait(60s, stand_in.tables);
        std::string end;
        const int fd = bound_client(end);
        ASSERT_GE(fd, 0);
        if (c.listed) {
            stand_in.add(end, static_cast<uint16_t>(wait.port + c.other_port), geteuid(), c.let_go);
        }
        stand_in.write();
        ASSERT_TRUE(connect_bound(fd, wait.port));
        const std::string answer = exchange(fd, "GET /sso?code=x HTTP/1.1\r\n\r\n");
        if (c.answered) {
            EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
            EXPECT_EQ(wait.result.get(), (RedirectQuery{{"code", "x"}}));
        } else {
            EXPECT_EQ(answer, "");
            EXPECT_EQ(wait.result.wait_for(0s), std::future_status::timeout);
        }
    }
}
