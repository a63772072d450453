#include "capture/stored_icons.hpp"

#include <spng.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace tidemark {
namespace {

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

bool within_memory(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width * height * 4 <= kMaxDecodedIconBytes;
}

// The pixels of a PNG, or nothing when it is not a whole PNG or would take
// too much memory. The header is read first, so a file that declares a
// huge picture costs nothing.
std::optional<IconBitmap> decode_png(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
    if (!ctx) return std::nullopt;
    // Ancillary chunks are few and small in an icon; this bounds what a
    // hostile file can make the decoder keep.
    spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) || !within_memory(ihdr.width, ihdr.height)) {
        return std::nullopt;
    }
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) ||
        size != uint64_t{ihdr.width} * ihdr.height * 4) {
        return std::nullopt;
    }
    IconBitmap icon{.width = ihdr.width, .height = ihdr.height, .bgra = std::vector<uint8_t>(size)};
    if (spng_decode_image(ctx.get(), icon.bgra.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < size; i += 4) std::swap(icon.bgra[i], icon.bgra[i + 2]);
    return icon;
}

bool well_formed(const IconBitmap& icon) {
    return within_memory(icon.width, icon.height) &&
           icon.bgra.size() == uint64_t{icon.width} * icon.height * 4;
}

}  // namespace

bool fits_stored_bounds(std::span<const uint8_t> png) {
    // The signature, then the header chunk's length and type, then its
    // width and height as big-endian words.
    static constexpr uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                         0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (png.size() < 24 || !std::equal(std::begin(kStart), std::end(kStart), png.begin())) {
        return false;
    }
    auto word = [&](size_t at) {
        return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    const uint32_t width = word(16), height = word(20);
    return width > 0 && height > 0 && width <= kMaxStoredIconSide && height <= kMaxStoredIconSide;
}

IconBitmap fit_within(const IconBitmap& icon, uint32_t max_side) {
    if (icon.width <= max_side && icon.height <= max_side) return icon;
    const uint64_t sw = icon.width, sh = icon.height;
    const uint64_t longer = std::max(sw, sh);
    IconBitmap out;
    out.width = static_cast<uint32_t>(std::max<uint64_t>(1, (sw * max_side + longer / 2) / longer));
    out.height =
        static_cast<uint32_t>(std::max<uint64_t>(1, (sh * max_side + longer / 2) / longer));
    out.bgra.resize(size_t{out.width} * out.height * 4);
    for (uint64_t dy = 0; dy < out.height; ++dy) {
        const uint64_t y0 = dy * sh / out.height;
        const uint64_t y1 = std::max(y0 + 1, (dy + 1) * sh / out.height);
        for (uint64_t dx = 0; dx < out.width; ++dx) {
            const uint64_t x0 = dx * sw / out.width;
            const uint64_t x1 = std::max(x0 + 1, (dx + 1) * sw / out.width);
            // Colours are weighted by opacity, so clear pixels (whose colour
            // is meaningless) do not darken the edges.
            uint64_t colour[3] = {0, 0, 0}, alpha = 0;
            for (uint64_t y = y0; y < y1; ++y) {
                const uint8_t* p = icon.bgra.data() + (y * sw + x0) * 4;
                for (uint64_t x = x0; x < x1; ++x, p += 4) {
                    for (int c = 0; c < 3; ++c) colour[c] += uint64_t{p[c]} * p[3];
                    alpha += p[3];
                }
            }
            const uint64_t count = (y1 - y0) * (x1 - x0);
            uint8_t* q = out.bgra.data() + (dy * out.width + dx) * 4;
            for (int c = 0; c < 3; ++c) {
                q[c] = alpha ? static_cast<uint8_t>((colour[c] + alpha / 2) / alpha) : 0;
            }
            q[3] = static_cast<uint8_t>((alpha + count / 2) / count);
        }
    }
    return out;
}

std::optional<PngBytes> stored_icon_png(const IconBitmap& icon) {
    if (!well_formed(icon)) return std::nullopt;
    IconBitmap fitted = fit_within(icon, kMaxStoredIconSide);
    auto png = bgra_to_png(fitted.width, fitted.height, fitted.bgra);
    if (!png) return std::nullopt;
    return std::move(*png);
}

std::optional<IconBitmap> stored_png_pixels(const std::vector<uint8_t>& png) {
    if (!fits_stored_bounds(png)) return std::nullopt;
    return decode_png(png);
}

std::expected<PngBytes, PictureFailure> stored_icon_png(const PictureFile& file,
                                                        PictureDecoder* decoder) {
    if (file.format == PictureFile::Format::Png && fits_stored_bounds(file.bytes)) {
        if (!decode_png(file.bytes)) return std::unexpected(PictureFailure::Bad);
        return file.bytes;
    }
    if (!decoder) return std::unexpected(PictureFailure::NotDrawn);
    std::expected<IconBitmap, PictureFailure> pixels = decoder->decode(file, kIconSize);
    if (!pixels) return std::unexpected(pixels.error());
    std::optional<PngBytes> png = stored_icon_png(*pixels);
    if (!png) return std::unexpected(PictureFailure::Bad);
    return std::move(*png);
}

}  // namespace tidemark
