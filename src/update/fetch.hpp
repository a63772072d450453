// HTTPS GET for the update feed and the release download, over the
// program's HTTP client.
//
// Only https addresses are fetched (redirects included); certificates and
// host names are always verified, against the system's authorities or, when
// `ca_file` is given, against the authorities in that file alone. Every
// request gives up when connecting takes too long, when the transfer stays
// below a minimum speed for too long, when the whole request takes longer
// than its time limit, and when the body grows past a cap, so a stalled,
// trickling or endless server cannot hang a check or a download for long or
// fill the memory.
//
// Blocking; safe from several threads at once (each call has its own
// connection).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tidemark::update {

struct FetchLimits {
    std::chrono::seconds connect_timeout{20};
    // Below `low_speed_bytes` a second for `low_speed_time`: given up.
    int64_t low_speed_bytes = 100;
    std::chrono::seconds low_speed_time{60};
    // The whole request, from connecting to the last byte: a host that sends
    // just enough to stay above the low speed is given up after this.
    std::chrono::seconds total_time{7200};
    int64_t max_bytes = 512LL * 1024 * 1024;
};

// The feed's manifest is a few KiB of JSON read whole: a megabyte and half
// a minute are plenty, and a larger or slower answer is no manifest.
inline constexpr FetchLimits kManifestLimits{.connect_timeout = std::chrono::seconds(20),
                                             .low_speed_bytes = 100,
                                             .low_speed_time = std::chrono::seconds(20),
                                             .total_time = std::chrono::seconds(30),
                                             .max_bytes = 1024 * 1024};

struct FetchReply {
    long status = 0;
    std::string body;
};

// The reply (whatever its status), or the HTTP client's sentence when no
// reply came or the body passed `limits.max_bytes`.
std::expected<FetchReply, std::string> https_get(const std::string& url, std::string_view accept,
                                                 const FetchLimits& limits,
                                                 const std::string& ca_file);

// "404 Not Found"; "<unknown status code>" in place of the phrase of a
// status without a standard one.
std::string status_line(long status);

}  // namespace tidemark::update
