// The program's one HTTP client: every request to the business server, the
// calendar services and the update feed goes through `http_request`.
//
// A request says what it sends and how much it may take: the longest the
// whole request may last, and the most bytes its answer's body may hold.
// Answers are bounded by what is read, not by what the server announces: a
// body that grows past its bound stops the transfer at once and ends in a
// failure that says so (`HttpFailure::Kind::too_large`), so a faulty or hostile
// server, or a proxy, cannot grow the program's memory. Proxies come from
// the environment (http_proxy, https_proxy, no_proxy and their kin), as the
// system's other programs take them.
//
// Blocking; safe from several threads at once (each request has its own
// connection; an `HttpShare` may be shared by all of them).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidemark {

inline constexpr int64_t kMiB = 1024 * 1024;

struct HttpLimits {
    // The most bytes the answer's body may hold.
    int64_t max_bytes = 4 * kMiB;
    // The whole request, from connecting to the last byte.
    std::chrono::milliseconds total{30'000};
    // Connecting alone; zero: only `total` bounds it.
    std::chrono::milliseconds connect{0};
    // Below `low_speed_bytes` a second for `low_speed_time`: given up. Zero
    // bytes: no such check.
    int64_t low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
};

// Answers of the business server and of the calendar services: a few MiB,
// 30 seconds.
inline constexpr HttpLimits kApiAnswerLimits{};
inline constexpr HttpLimits kCalendarAnswerLimits{};

struct HttpRequest {
    std::string url;
    // "GET", "POST", "PUT" or "DELETE". A POST or PUT without a body sends
    // an empty one ("Content-Length: 0").
    std::string method = "GET";
    // Whole header lines ("Name: value"). Without a "Content-Type" line a
    // body goes without one.
    std::vector<std::string> headers;
    std::optional<std::string> body;
    HttpLimits limits;
    // Only https, redirects included, with certificates and host names
    // verified against the system's authorities or, when `ca_file` is not
    // empty, against that file's alone.
    bool https_only = false;
    std::string ca_file;
    // Redirects followed, at most five; none when false.
    bool follow_redirects = false;
    std::string user_agent;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// Why a request brought no answer its caller can use: a record, not a
// sentence, so that each caller words it once, where the user sees it.
struct HttpFailure {
    enum class Kind {
        // The HTTP client could not be set up or could not start the request.
        not_started,
        // No connection: the host or the proxy has no address, or refused.
        could_not_connect,
        // Past `limits.total`, `limits.connect` or the low-speed bound.
        timed_out,
        // The body passed `limits.max_bytes`: the rest was not read.
        too_large,
        // An answer whose status its caller does not take (`status` says
        // which); never given by `http_request` itself.
        refused_status,
        // An answer whose status cannot be read; never given by
        // `http_request` itself.
        unreadable,
        // Anything else: TLS, a body cut short, a fault of the protocol.
        other,
    };
    Kind kind = Kind::other;
    // The status when the answer began before it failed (a body cut short,
    // too large, or past the deadline), or the status refused; else 0.
    long status = 0;
    // The HTTP client's own account of what went wrong, for a caller with no
    // words of its own; empty for `too_large` and the callers' kinds.
    std::string detail;
};

// Keeps name look-ups and TLS sessions between requests that pass it. Safe
// from several threads at once.
class HttpShare {
  public:
    // Nothing when the HTTP client cannot be set up.
    static std::unique_ptr<HttpShare> create();
    ~HttpShare();
    HttpShare(const HttpShare&) = delete;
    HttpShare& operator=(const HttpShare&) = delete;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    explicit HttpShare(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether the HTTP client could be set up (once for the program).
bool http_client_ready();

// Sends `request` and reads its answer (any status). `share` may be null.
std::expected<HttpReply, HttpFailure> http_request(const HttpRequest& request,
                                                   HttpShare* share = nullptr);

// "4 MiB" for a whole number of MiB, else the bytes ("1500 bytes").
std::string size_text(int64_t bytes);

}  // namespace tidemark
