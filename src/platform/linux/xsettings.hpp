// XSETTINGS, the way X desktops publish their settings to every toolkit: a
// settings daemon owns the selection "_XSETTINGS_S<screen>" and keeps the
// settings in its owner window's "_XSETTINGS_SETTINGS" property, which it
// rewrites when one changes.
//
// The property is another program's: it is read only up to a bound, and
// anything that does not keep to the format (a length past the end, an
// unknown type, a count past the bound, text that is not UTF-8) is refused
// whole, so the caller moves on to its next source.
//
// The parser is pure and safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace tidemark {

// A real property holds a few dozen settings in a few kilobytes.
inline constexpr size_t kMaxXSettingsBytes = 64 * 1024;
inline constexpr size_t kMaxXSettingsCount = 1024;

// The string settings ("Net/ThemeName" -> "Adwaita-dark"); the numbers and
// colours are checked but not kept.
using XSettings = std::map<std::string, std::string, std::less<>>;

// The settings in the bytes of a _XSETTINGS_SETTINGS property, or why they
// were refused.
std::expected<XSettings, std::string> parse_xsettings(std::string_view bytes);

}  // namespace tidemark
