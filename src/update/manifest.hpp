// The update feed's manifest: which release it offers and where to get it.
//
// A manifest is a JSON object with "version" (or "name", never both; leading
// "v"s ignored), optional "notes" and "pub_date" (RFC 3339), and either
// "platforms" (platform key -> {"url", "signature"}) or a top-level "url"
// and "signature". Unknown keys are ignored. Pure functions; safe from any
// thread.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/semver.hpp"

namespace tidemark::update {

// One release the feed offers, as the install step needs it.
struct FoundUpdate {
    std::string version;  // canonical form ("v0.3.0" is "0.3.0")
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // the minisign signature file, base64
    std::string target;     // the platform key chosen; empty without "platforms"

    friend bool operator==(const FoundUpdate&, const FoundUpdate&) = default;
};

// The platform keys of this desktop's releases, most specific first.
inline constexpr std::string_view kPlatformKeys[] = {"linux-x86_64-tar", "linux-x86_64"};

// The release `text` offers when it is newer than `running`; nothing when
// it is not newer (whatever else the manifest holds); a reason when the
// text is no valid manifest or names no download for any of `keys`
// (looked up in order).
std::expected<std::optional<FoundUpdate>, std::string> read_manifest(
    std::string_view text, const SemVer& running, std::span<const std::string_view> keys);

// True for an RFC 3339 date and time ("2026-05-01T12:00:00Z",
// "2026-05-01T12:00:00.5+02:00").
bool is_rfc3339(std::string_view text);

// True for an absolute address: a scheme, ":", and for http and https "//"
// and a host.
bool is_absolute_url(std::string_view text);

}  // namespace tidemark::update
