// Program icons as they are stored: PNG files of at most 256 pixels a side,
// whatever another program offers. A larger picture is scaled down to fit
// (its proportions kept); one whose pixels would take more than a few
// megabytes to decode, or that cannot be decoded at all, is refused, so the
// page shows its letter badge. SVG and XPM files are drawn by a decoder the
// shell hands in (the layers below it read no such format themselves); an
// SVG is drawn at the size the icon lookups aim for and never larger.
//
// Pure apart from the decoder; safe from any thread the decoder allows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "capture/icon_png.hpp"
#include "platform/desktop.hpp"
#include "platform/program_catalog.hpp"

namespace tidemark {

// The longest side of a stored icon, in pixels.
inline constexpr uint32_t kMaxStoredIconSide = 256;

// The most memory the pixels of one picture may take while it is decoded
// (4 bytes a pixel): a 2048-pixel square.
inline constexpr uint64_t kMaxDecodedIconBytes = 16u << 20;

// Draws picture files of the formats the program cannot read itself.
class PictureDecoder {
  public:
    virtual ~PictureDecoder() = default;

    // The pixels of `file`: a scalable picture drawn to fit `size` x `size`
    // pixels, a bitmap at its own size. Nothing when it cannot be read, or
    // when its pixels would take more than kMaxDecodedIconBytes.
    virtual std::optional<IconBitmap> decode(const PictureFile& file, uint32_t size) = 0;
};

// `icon` scaled down, proportions kept, so that neither side exceeds
// `max_side` (each pixel the mean of the ones it covers, weighted by their
// opacity); unchanged when it already fits.
IconBitmap fit_within(const IconBitmap& icon, uint32_t max_side);

// True when `png` starts like a PNG whose header declares at most
// kMaxStoredIconSide pixels a side: what a stored icon must be.
bool fits_stored_bounds(std::span<const uint8_t> png);

// The PNG to store for a window's own picture.
std::optional<PngBytes> stored_icon_png(const IconBitmap& icon);

// The PNG to store for a picture file: a PNG that fits is kept byte for byte
// once it has been seen to decode; every other picture is decoded (SVG and
// XPM through `decoder`, when there is one) and written anew.
std::optional<PngBytes> stored_icon_png(const PictureFile& file, PictureDecoder* decoder);

}  // namespace tidemark
