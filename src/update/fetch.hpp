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
#include <expected>
#include <string>
#include <string_view>

#include "http/client.hpp"

namespace tidemark::update {

// A release download: a few hundred MiB over a slow line may take an hour
// or two, but a host that sends less than 100 bytes a second for a minute
// has stalled, and one that keeps just above that is given up after two
// hours.
inline constexpr HttpLimits kDownloadLimits{.max_bytes = 512 * kMiB,
                                            .total = std::chrono::seconds(7200),
                                            .connect = std::chrono::seconds(20),
                                            .low_speed_bytes = 100,
                                            .low_speed_time = std::chrono::seconds(60)};

// The feed's manifest is a few KiB of JSON read whole: a megabyte and half
// a minute are plenty, and a larger or slower answer is no manifest.
inline constexpr HttpLimits kManifestLimits{.max_bytes = kMiB,
                                            .total = std::chrono::seconds(30),
                                            .connect = std::chrono::seconds(20),
                                            .low_speed_bytes = 100,
                                            .low_speed_time = std::chrono::seconds(20)};

// The reply when its status is 2xx; else why there is none: the HTTP
// client's failure, or `HttpFailure::Kind::refused_status` with the status
// of any other answer.
std::expected<HttpReply, HttpFailure> https_get(const std::string& url, std::string_view accept,
                                                const HttpLimits& limits,
                                                const std::string& ca_file);

// "404 Not Found"; "<unknown status code>" in place of the phrase of a
// status without a standard one.
std::string status_line(long status);

}  // namespace tidemark::update
