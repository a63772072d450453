// A stand-in for the update host, for tests: serves files over HTTPS on
// 127.0.0.1 (a port the system picks) with a certificate the test makes.
//
// `serve` sets what a path answers: a status and a body, optionally cut
// short after `cut_at` bytes while the announced length stays the whole
// body, as a dropped connection does; `serve_slowly` sets a body that is
// announced whole and sent a few bytes at a time, ten times a second, for
// as long as the client waits. Paths not set answer 404. Every
// request's path and Accept header are recorded. All members are safe from
// any thread; destroying the feed stops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidemark {

struct FeedRequest {
    std::string path;
    std::string accept;
    std::string user_agent;
};

class FakeUpdateFeed {
  public:
    // Starts listening; throws std::runtime_error when the certificate
    // cannot be used or no port can be bound.
    FakeUpdateFeed(const std::string& cert_file, const std::string& key_file);
    ~FakeUpdateFeed();
    FakeUpdateFeed(const FakeUpdateFeed&) = delete;
    FakeUpdateFeed& operator=(const FakeUpdateFeed&) = delete;

    // "https://127.0.0.1:<port>".
    const std::string& base() const;

    void serve(const std::string& path, int status, std::string body,
               std::optional<size_t> cut_at = std::nullopt);
    void serve_slowly(const std::string& path, std::string body);
    // `bytes` spaces, made while they are sent in chunks without an
    // announced length; `generated_bytes_sent` counts what went out.
    void serve_generated(const std::string& path, int64_t bytes);
    int64_t generated_bytes_sent() const;
    std::vector<FeedRequest> requests() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tidemark
