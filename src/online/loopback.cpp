#include "online/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "base/encoding.hpp"
#include "base/errno_text.hpp"
#include "base/text.hpp"
#include "online/curl_url.hpp"
#include "online/loopback_peer.hpp"

namespace tidemark {
namespace {

constexpr std::chrono::milliseconds kPollEvery{50};
// A request's head (its line and headers) must end within this many bytes;
// browsers send a few hundred.
constexpr size_t kMostRequestBytes = 8192;
// A connection that sends nothing for this long, or has not sent its whole
// head after the second bound, is given up.
constexpr std::chrono::seconds kMostSilence{2};
constexpr std::chrono::seconds kMostRequestTime{10};
// The user's own connections read at once; more wait, accepted, for their
// turn, and past the second bound in the system's queue.
constexpr size_t kMostConnections = 16;
constexpr size_t kMostWaiting = 64;
// Connections accepted in one go, whose owners one read of the kernel's
// socket tables tells.
constexpr size_t kMostAcceptedAtOnce = 64;
// How much of what a finished connection still sends is thrown away before
// it is closed, so that the answer is not lost to a reset.
constexpr size_t kMostDiscarded = 64 * 1024;

bool set_blocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void write_answer(int fd, std::string_view status, std::string_view body) {
    std::string out = "HTTP/1.1 ";
    out.append(status).append("\r\n");
    out.append("Content-Type: text/html; charset=utf-8\r\n");
    out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    out.append("Connection: close\r\n\r\n");
    out.append(body);
    write_all(fd, out);
}

constexpr std::string_view kReplyPage =
    "<!doctype html><meta charset=utf-8><title>Tidemark</title><body "
    "style=\"font-family:Segoe UI,sans-serif;text-align:center;padding:60px\"><h2>You can "
    "close this tab</h2><p>Go back to Tidemark to carry on.</p></body>";

// One accepted connection and what it has sent so far.
struct Connection {
    int fd = -1;
    std::string head;
    std::chrono::steady_clock::time_point opened;
    std::chrono::steady_clock::time_point last_heard;
};

// Answers need no waiting; a peer that reads nothing cannot hold the wait.
void send_answer_and_close(int fd, std::string_view status, std::string_view body) {
    timeval tv{1, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    (void)set_blocking(fd, true);
    write_answer(fd, status, body);
    (void)shutdown(fd, SHUT_WR);
    char sink[4096];
    for (size_t discarded = 0; discarded < kMostDiscarded;) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0) break;
        discarded += static_cast<size_t>(n);
    }
    close(fd);
}

// The end of a request's head: its blank line.
bool head_complete(std::string_view head) {
    return head.find("\r\n\r\n") != std::string_view::npos ||
           head.find("\n\n") != std::string_view::npos;
}

// Answers one whole request; the query when it was the awaited redirect.
std::optional<RedirectQuery> serve(int fd, std::string_view head, std::string_view path) {
    const std::string request = repair_utf8(head);
    std::string_view line = std::string_view(request).substr(0, request.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = split_white(line);
    const std::string_view method = words.empty() ? std::string_view() : words[0];
    const std::string_view target = words.size() < 2 ? std::string_view() : words[1];

    auto parsed = parse_loopback_target(target);
    if (!parsed) {
        send_answer_and_close(fd, "400 Bad Request", "");
        return std::nullopt;
    }
    if (method != "GET" || parsed->path != path) {
        send_answer_and_close(fd, "404 Not Found", "");
        return std::nullopt;
    }
    RedirectQuery query = read_redirect_query(parsed->query);
    if (!query.contains("error") && !query.contains("code")) {
        send_answer_and_close(fd, "400 Bad Request", "");
        return std::nullopt;
    }
    send_answer_and_close(fd, "200 OK", kReplyPage);
    return query;
}

// Reads what `connection` has for us. Gives true when it is done with: its
// request answered (`found` set when it was the redirect), or the
// connection closed or given up.
bool read_some(Connection& connection, std::string_view path, std::optional<RedirectQuery>& found,
               std::chrono::steady_clock::time_point now) {
    char buffer[4096];
    const size_t room = kMostRequestBytes + 1 - connection.head.size();
    const ssize_t n = recv(connection.fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n <= 0) {
        // Closed (or broken) before its head was whole: nobody to answer.
        close(connection.fd);
        return true;
    }
    connection.head.append(buffer, static_cast<size_t>(n));
    connection.last_heard = now;
    if (head_complete(connection.head)) {
        found = serve(connection.fd, connection.head, path);
        return true;
    }
    if (connection.head.size() > kMostRequestBytes) {
        send_answer_and_close(connection.fd, "431 Request Header Fields Too Large", "");
        return true;
    }
    return false;
}

// Closes a stranger's connection with a reset: nothing is read or
// answered, and nothing of it lingers on our side.
void turn_away(int fd) {
    const linger at_once{1, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    close(fd);
}

// Accepts what waits on `listener`, as long as there is room in `waiting`.
// Every account on the computer can reach 127.0.0.1, and only the user's
// own processes (their browser) may end the wait: another's connection is
// turned away as soon as its owner is known, so that it costs an accept and
// a look at the socket tables, and never a slot.
void accept_connections(const LoopbackListener& listener, std::deque<int>& waiting) {
    std::vector<int> accepted;
    while (accepted.size() < kMostAcceptedAtOnce &&
           waiting.size() + accepted.size() < kMostWaiting) {
        const int fd = accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        accepted.push_back(fd);
    }
    if (accepted.empty()) return;
    const std::vector<std::optional<uid_t>> owners =
        loopback_peer_owners(accepted, listener.tables());
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (owners[i] == geteuid()) {
            waiting.push_back(accepted[i]);
        } else {
            turn_away(accepted[i]);
        }
    }
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return repair_utf8(out);
}

}  // namespace

std::expected<LoopbackListener, std::string> LoopbackListener::bind_local(SocketTables tables) {
    const std::string failed = "Could not get ready to sign in on this computer.";
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(failed);
    LoopbackListener listener(fd, std::move(tables));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        return std::unexpected(failed);
    }
    return listener;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), tables_(std::move(other.tables_)) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        tables_ = std::move(other.tables_);
    }
    return *this;
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) close(fd_);
}

std::expected<uint16_t, std::string> LoopbackListener::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return std::unexpected(errno_text(errno));
    return ntohs(addr.sin_port);
}

std::expected<RedirectQuery, std::string> catch_loopback_redirect(LoopbackListener& listener,
                                                                  const std::atomic<bool>& cancel,
                                                                  std::chrono::milliseconds timeout,
                                                                  std::string_view path) {
    const int fd = listener.fd();
    if (!set_blocking(fd, false)) return std::unexpected(errno_text(errno));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<Connection> open;
    std::deque<int> waiting;
    // Whatever ends the wait, no connection is left open behind it.
    struct CloseAll {
        std::vector<Connection>& open;
        std::deque<int>& waiting;
        ~CloseAll() {
            for (const Connection& c : open) close(c.fd);
            for (int queued : waiting) close(queued);
        }
    } close_all{open, waiting};

    for (;;) {
        if (cancel.load()) return std::unexpected("Sign-in cancelled.");
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::unexpected("That took too long. Start the sign-in again.");

        // Waiting on the sockets rather than sleeping wakes at once for a
        // connection or its bytes, and still comes back to the flag and the
        // deadline every poll. Connections are read side by side, so one
        // that is slow or idle holds up no other.
        std::vector<pollfd> ready;
        for (const Connection& c : open) ready.push_back({c.fd, POLLIN, 0});
        const bool room = waiting.size() < kMostWaiting;
        if (room) ready.push_back({fd, POLLIN, 0});
        if (poll(ready.data(), ready.size(), static_cast<int>(kPollEvery.count())) < 0 &&
            errno != EINTR) {
            std::this_thread::sleep_for(kPollEvery);
        }
        now = std::chrono::steady_clock::now();

        std::optional<RedirectQuery> found;
        for (size_t i = 0; i < open.size() && !found;) {
            Connection& c = open[i];
            bool done = false;
            if (ready[i].revents != 0) {
                done = read_some(c, path, found, now);
            } else if (now - c.last_heard >= kMostSilence || now - c.opened >= kMostRequestTime) {
                send_answer_and_close(c.fd, "408 Request Timeout", "");
                done = true;
            }
            if (done) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (found) return std::move(*found);

        if (room) accept_connections(listener, waiting);
        while (open.size() < kMostConnections && !waiting.empty()) {
            open.push_back({waiting.front(), {}, now, now});
            waiting.pop_front();
        }
    }
}

std::optional<LoopbackTarget> parse_loopback_target(std::string_view target) {
    auto url = parse_curl_url("http://127.0.0.1" + std::string(target));
    if (!url) return std::nullopt;
    auto path = curl_url_part(*url, CURLUPART_PATH);
    if (!path) return std::nullopt;
    return LoopbackTarget{std::move(*path), curl_url_part(*url, CURLUPART_QUERY).value_or("")};
}

RedirectQuery read_redirect_query(std::string_view query) {
    RedirectQuery out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string name = form_decode(pair.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
        if (!value.empty()) out[std::move(name)] = std::move(value);
    }
    return out;
}

void loopback_reply_page(int fd) { write_answer(fd, "200 OK", kReplyPage); }

}  // namespace tidemark
