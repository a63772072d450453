#include "capture/icon_png.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace tidemark {
namespace {

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::unexpected<std::string> encoder_error(int code) {
    return std::unexpected(std::string(spng_strerror(code)));
}

}  // namespace

bool looks_like_png(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kStart[] = {0x89, 0x50, 0x4E, 0x47};
    return bytes.size() >= 4 && std::equal(kStart, kStart + 4, bytes.begin());
}

std::expected<PngBytes, std::string> bgra_to_png(uint32_t width, uint32_t height,
                                                 std::span<const uint8_t> bgra) {
    // Checked in 64 bits, whose product of two 32-bit sides cannot wrap; the
    // bound keeps the encoder's own size arithmetic in range too.
    const uint64_t pixels = uint64_t{width} * height;
    if (width == 0 || height == 0 ||
        pixels > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) / 4 ||
        bgra.size() != pixels * 4) {
        return std::unexpected(std::string(kIconWrongSize));
    }

    bool all_clear = true;
    for (size_t i = 3; i < bgra.size() && all_clear; i += 4) all_clear = bgra[i] == 0;
    std::vector<uint8_t> rgba(bgra.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = all_clear ? 255 : bgra[i + 3];
    }

    std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return std::unexpected(std::string("out of memory"));
    for (auto [option, value] : {std::pair{SPNG_ENCODE_TO_BUFFER, 1},
                                 std::pair{SPNG_FILTER_CHOICE, int{SPNG_FILTER_CHOICE_SUB}},
                                 std::pair{SPNG_IMG_COMPRESSION_LEVEL, 1}}) {
        if (int rc = spng_set_option(ctx.get(), option, value)) return encoder_error(rc);
    }
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return encoder_error(rc);
    if (int rc = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                                   SPNG_ENCODE_FINALIZE)) {
        return encoder_error(rc);
    }
    size_t length = 0;
    int rc = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> out(
        static_cast<uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &rc)), &std::free);
    if (!out) return encoder_error(rc);
    return PngBytes(out.get(), out.get() + length);
}

}  // namespace tidemark
