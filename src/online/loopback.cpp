#include "online/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "base/encoding.hpp"
#include "base/errno_text.hpp"
#include "base/text.hpp"
#include "online/curl_url.hpp"

namespace tidemark {
namespace {

constexpr std::chrono::milliseconds kPollEvery{50};
constexpr size_t kMostBytesRead = 4096;
constexpr int kReadTimeoutSecs = 2;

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

// One accepted connection, closed when it goes out of scope.
struct Connection {
    int fd;
    ~Connection() { close(fd); }
};

// What one read of the connection gives; empty when nothing came in time.
std::string read_request(int fd) {
    (void)set_blocking(fd, true);
    timeval tv{kReadTimeoutSecs, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string buffer(kMostBytesRead, '\0');
    ssize_t n;
    do {
        n = recv(fd, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
}

// Serves one connection; the query when it was the awaited redirect.
std::optional<RedirectQuery> serve(int fd, std::string_view path) {
    const std::string request = repair_utf8(read_request(fd));
    std::string_view line = std::string_view(request).substr(0, request.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = split_white(line);
    const std::string_view method = words.empty() ? std::string_view() : words[0];
    const std::string_view target = words.size() < 2 ? std::string_view() : words[1];

    auto parsed = parse_loopback_target(target);
    if (!parsed) {
        write_answer(fd, "400 Bad Request", "");
        return std::nullopt;
    }
    if (method != "GET" || parsed->path != path) {
        write_answer(fd, "404 Not Found", "");
        return std::nullopt;
    }
    RedirectQuery query = read_redirect_query(parsed->query);
    if (!query.contains("error") && !query.contains("code")) {
        write_answer(fd, "400 Bad Request", "");
        return std::nullopt;
    }
    loopback_reply_page(fd);
    return query;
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

std::expected<LoopbackListener, std::string> LoopbackListener::bind_local() {
    const std::string failed = "Could not get ready to sign in on this computer.";
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(failed);
    LoopbackListener listener(fd);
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
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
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
    for (;;) {
        if (cancel.load()) return std::unexpected("Sign-in cancelled.");
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected("That took too long. Start the sign-in again.");
        const int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                // Waiting on the listener rather than sleeping wakes at once
                // for a connection, and still comes back to the flag and the
                // deadline every poll.
                pollfd waiting{fd, POLLIN, 0};
                (void)poll(&waiting, 1, static_cast<int>(kPollEvery.count()));
            } else {
                std::this_thread::sleep_for(kPollEvery);
            }
            continue;
        }
        Connection connection{accepted};
        if (auto query = serve(connection.fd, path)) return std::move(*query);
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

void loopback_reply_page(int fd) {
    static constexpr std::string_view kPage =
        "<!doctype html><meta charset=utf-8><title>Tidemark</title><body "
        "style=\"font-family:Segoe UI,sans-serif;text-align:center;padding:60px\"><h2>You can "
        "close this tab</h2><p>Go back to Tidemark to carry on.</p></body>";
    write_answer(fd, "200 OK", kPage);
}

}  // namespace tidemark
