// The business server's client: the one way every online flow talks to it.
//
// A flow describes a request as an `ApiRequest`, hands it to an
// `ApiTransport` and reads the `ApiReply`. `ServerApi` is the real transport
// over libcurl; tests hand the flows another `ApiTransport`. A reply is either
// an answer (any status, 2xx or not, with the body read as JSON) or the
// sentence saying why no answer came: that the answer was too large or
// unreadable, else the HTTP client's own account.
//
// `ServerApi` is immutable once built and may send from several threads at
// once; it takes no lock of its own beyond the connection cache it shares
// between requests. Each request blocks its calling thread for at most the
// timeout the `ServerApi` was built with (30 seconds for the program).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_reply.hpp"

namespace tidemark {

// One request as a flow describes it.
struct ApiRequest {
    // Path and query appended as they are to the base address; every path of
    // the program begins with "/api/v1/".
    std::string path;
    // Sent as "Authorization: Bearer <token>" when present.
    std::optional<std::string> token;
    // Sent unchanged as "Idempotency-Key" when present.
    std::optional<std::string> idempotency_key;
    // Sent as compact JSON with members in ascending byte order of their
    // names, content type "application/json", when present.
    std::optional<nlohmann::json> body;
    // "GET", "PUT" or "DELETE" exactly; any other text sends a POST.
    std::string method = "POST";
};

// Sends requests to the business server.
class ApiTransport {
  public:
    virtual ~ApiTransport() = default;
    virtual ApiReply send(const ApiRequest& request) = 0;
};

inline constexpr std::chrono::milliseconds kServerTimeout{30'000};

class ServerApi final : public ApiTransport {
  public:
    ~ServerApi() override;
    ServerApi(ServerApi&&) noexcept;
    ServerApi& operator=(ServerApi&&) noexcept;

    // The base address, scheme and host (and port), without a trailing "/".
    const std::string& base() const;
    ApiReply send(const ApiRequest& request) override;

  private:
    struct Impl;
    explicit ServerApi(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend std::expected<ServerApi, std::string> build_server_api(std::string_view,
                                                                  std::chrono::milliseconds);
};

// A `ServerApi` for `base` with every trailing "/" removed, whose requests
// give up after `timeout` in all. Fails with "http client" when the HTTP
// client cannot be set up.
std::expected<ServerApi, std::string> build_server_api(
    std::string_view base, std::chrono::milliseconds timeout = kServerTimeout);

// The base address the program uses: `TIDEMARK_API` when it is set and is
// valid UTF-8, else the built-in default, every trailing "/" removed. Read
// afresh at each call.
std::string server_base_url();

// `build_server_api(server_base_url())`; called once at start-up.
std::expected<ServerApi, std::string> new_server_api();

// The same request through `api`; the free-function form the flows name.
inline ApiReply send_request(ServerApi& api, const ApiRequest& request) {
    return api.send(request);
}

// The server's own sentence in a failed answer: the body's "error" member
// when it is a text of at least one character (unchanged, not trimmed),
// else `fallback`.
std::string server_error_text(const nlohmann::json& body, std::string_view fallback);

}  // namespace tidemark
