// Program icons are kept and sent as PNG files. This turns a 32-bit pixel
// buffer (blue, green, red, alpha; rows top to bottom) into one, with the
// transparency rule old-style icons need: a picture whose every alpha byte is
// 0 carries no alpha at all, so it is made fully opaque rather than invisible.
//
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tidemark {

using PngBytes = std::vector<uint8_t>;

inline constexpr std::string_view kIconWrongSize = "icon has the wrong size";

// A PNG holding only the signature, IHDR (8-bit RGBA, not interlaced), the
// image data and IEND, each row filtered with Sub at the fast compression
// level. Fails with "icon has the wrong size" when a side is 0, when `bgra`
// is not exactly width x height x 4 bytes, or when that product would not
// fit in 2^31 - 1 bytes; with the encoder's message when it fails.
std::expected<PngBytes, std::string> bgra_to_png(uint32_t width, uint32_t height,
                                                 std::span<const uint8_t> bgra);

// True when `bytes` start like a PNG file (its first four signature bytes).
bool looks_like_png(std::span<const uint8_t> bytes);

}  // namespace tidemark
