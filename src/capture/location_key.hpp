// The canonical text of a place where the user worked: a web address reduced
// to "https://" + lower-case host + non-empty path segments, a drive folder
// ("C:\Work"), a network folder ("\\server\share"), or a folder of this
// desktop ("/home/me/Work", never ending in "/"; one longer than a key may
// be keeps its first 200 bytes, cut between characters). It is what the
// engine stores as the place of tracked time and what location rules test.
//
// normalize_location is pure, keeps no state and may be called from any
// thread. It never fails: a text that names no page or folder (search words,
// internal browser pages, e-mail addresses, script or data addresses) gives
// nothing, and so does any other text whose key would exceed 200 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark {

// UTF-8, 1 to kMaxLocationKeyBytes bytes; absence is an empty optional.
using LocationKey = std::string;

inline constexpr size_t kMaxLocationKeyBytes = 200;

// The key of a raw address-bar text, folder path or "file://" address.
std::optional<LocationKey> normalize_location(std::string_view raw);

// The web form of `rest`, the text after a scheme's "://" (or a bare
// host-like text): "https://" + host + "/segment"... Query, fragment, user
// information and port are dropped. Nothing when the host is not a plain
// lower-case DNS name or "localhost". The 200-byte limit is the caller's.
std::optional<std::string> web_location(std::string_view rest);

}  // namespace tidemark
