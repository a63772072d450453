// A stand-in for the business server, for tests.
//
// Listens on 127.0.0.1 on a port the system picks and answers every request
// of the program's server API with plausible replies: sign-in by code (any
// code is right), a business list, the business's clients, client creation
// (repeated under the same Idempotency-Key it gives the same client),
// feedback, days and the live status. Requests that need a sign-in are
// refused with 401 without "Authorization: Bearer ...".
//
// A test can queue the next replies for a path (status, body, delay), either
// in process with `script` or over HTTP with POST /_fake/script taking
// {"path", "method" (optional), "status", "body", "delayMs", "contentType",
// "generatedBytes"}:
// a "body" that is a JSON text is sent as that text, any other JSON value as
// its compact form. Scripted replies are used once each, first in, first out.
// GET /_fake/requests lists every other request received, oldest first, as
// {"method", "path", "query", "headers": [[name, value], ...], "body"}.
//
// It also stands in for the calendar services: see calendar_routes.hpp.
//
// All members are safe from any thread. Destroying the server stops it, cutting
// short any scripted delay.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidemark {

struct FakeReply {
    // Only a request of this method takes the reply; empty: any method.
    std::string method;
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    int64_t delay_ms = 0;
    // When not zero, the body is this many spaces made while they are sent,
    // in chunks without an announced length, so that a client must bound
    // what it reads itself.
    int64_t generated_bytes = 0;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header called `name` (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

class FakeServer {
  public:
    // Starts listening; throws std::runtime_error when no port can be bound.
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "http://127.0.0.1:<port>".
    const std::string& base() const;

    // Queues `reply` for the next request to `path` (no query).
    void script(std::string path, FakeReply reply);
    std::vector<RecordedRequest> requests() const;
    // How many bytes of generated bodies were handed to the connections.
    int64_t generated_bytes_sent() const;

    // Stops listening and waits for requests under way; later calls do nothing.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tidemark
