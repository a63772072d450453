// Program icons as they are stored: PNG files of at most 256 pixels a side,
// whatever another program offers. A larger picture is scaled down to fit
// (its proportions kept); one whose pixels would take more than a few
// megabytes to decode, or that cannot be decoded at all, is refused, so the
// page shows its letter badge. Only a PNG that can be kept as it is (one
// that fits, checked by decoding it here, which its size keeps cheap) is
// read in this process; SVG, XPM and every other PNG are drawn by a decoder
// handed in, which keeps them where a hostile file cannot hurt (see
// picture_process.hpp). An SVG is drawn at the size the icon lookups aim
// for and never larger.
//
// Pure apart from the decoder; safe from any thread the decoder allows.
#pragma once

#include <cstdint>
#include <expected>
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

// Why a picture file gave no pixels.
enum class PictureFailure {
    // The picture's own fault: unreadable, refused, too big, or its drawing
    // crashed or spent its time drawing. Trying it again would end the same
    // way.
    Bad,
    // Not the picture's: nothing could draw it here (no decoder, or the
    // drawing program could not be started), or the computer was too busy
    // to let its drawing run. Trying it again later may draw it.
    NotDrawn,
};

// Draws picture files of the formats the program does not read itself.
class PictureDecoder {
  public:
    virtual ~PictureDecoder() = default;

    // The pixels of `file`, at most kMaxStoredIconSide a side: a scalable
    // picture drawn to fit `size` x `size` pixels, a bitmap at its own size
    // (scaled down to fit when larger). A picture whose pixels would take
    // more than kMaxDecodedIconBytes is Bad.
    virtual std::expected<IconBitmap, PictureFailure> decode(const PictureFile& file,
                                                             uint32_t size) = 0;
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

// The pixels of `png` when it is a whole PNG that fits the stored bounds;
// nothing otherwise. Decodes at most kMaxStoredIconSide squared pixels.
std::optional<IconBitmap> stored_png_pixels(const std::vector<uint8_t>& png);

// The PNG to store for a picture file: a PNG that fits is kept byte for byte
// once it has been seen to decode; every other picture is drawn by `decoder`
// (NotDrawn without one) and written anew.
std::expected<PngBytes, PictureFailure> stored_icon_png(const PictureFile& file,
                                                        PictureDecoder* decoder);

}  // namespace tidemark
