// Semantic versions (major.minor.patch, optional pre-release and build
// metadata) as the update feed names them, and their order.
//
// Pure functions; safe from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidemark::update {

struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre;    // without the "-"; empty when none
    std::string build;  // without the "+"; empty when none

    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// The version `text` names, or nothing when it is not one: numbers without
// leading zeros, dot-separated identifiers of [0-9A-Za-z-], numeric
// pre-release identifiers without leading zeros, nothing else.
std::optional<SemVer> parse_semver(std::string_view text);

// `text` without every leading lower-case "v".
std::string_view without_leading_v(std::string_view text);

// Canonical text: "1.2.3", then "-pre" and "+build" when present.
std::string to_text(const SemVer& v);

// Precedence: major, minor and patch as numbers, then the pre-release part
// (a version with one ranks below the same version without one), and when
// all of that is equal, the build metadata compared the same way, so that a
// greater build counts as newer.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace tidemark::update
