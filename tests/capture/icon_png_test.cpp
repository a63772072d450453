#include "capture/icon_png.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

namespace tidemark {
namespace {

struct Decoded {
    spng_ihdr ihdr{};
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> chunk_types;  // every chunk after the signature, in order
};

// Reads the PNG back with the same library, refusing any ancillary chunk.
std::optional<Decoded> decode(const PngBytes& png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return std::nullopt;
    Decoded d;
    if (spng_get_ihdr(ctx.get(), &d.ihdr) != 0) return std::nullopt;
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
    d.rgba.resize(size);
    if (spng_decode_image(ctx.get(), d.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) {
        return std::nullopt;
    }
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length =
            (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        d.chunk_types.push_back((uint32_t{png[at + 4]} << 24) | (png[at + 5] << 16) |
                                (png[at + 6] << 8) | png[at + 7]);
        at += 12 + length;
    }
    return d;
}

constexpr uint32_t tag(const char (&s)[5]) {
    return (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | s[3];
}

// A picture whose pixel i has colour (i, 2i, 3i) and the given alpha.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, auto alpha_of) {
    std::vector<uint8_t> bgra;
    for (uint32_t i = 0; i < w * h; ++i) {
        bgra.insert(bgra.end(), {uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), alpha_of(i)});
    }
    return bgra;
}

TEST(IconPng, DecodesBackToTheSamePixelsInRgbaOrder) {
    struct Case {
        const char* what;
        uint32_t w, h;
        std::vector<uint8_t> bgra;
        bool made_opaque;
    };
    const Case cases[] = {
        {"opaque", 4, 3, picture(4, 3, [](uint32_t) { return uint8_t{255}; }), false},
        {"partly transparent", 5, 2, picture(5, 2, [](uint32_t i) { return uint8_t(i * 25); }),
         false},
        {"one pixel barely visible", 3, 3,
         picture(3, 3, [](uint32_t i) { return uint8_t(i == 4 ? 1 : 0); }), false},
        {"all transparent", 3, 2, picture(3, 2, [](uint32_t) { return uint8_t{0}; }), true},
        {"1x1", 1, 1, {10, 20, 30, 40}, false},
        {"256x256", 256, 256, picture(256, 256, [](uint32_t i) { return uint8_t(i >> 8); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto png = bgra_to_png(c.w, c.h, c.bgra);
        ASSERT_TRUE(png) << png.error();
        EXPECT_TRUE(looks_like_png(*png));
        std::optional<Decoded> d = decode(*png);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->ihdr.width, c.w);
        EXPECT_EQ(d->ihdr.height, c.h);
        EXPECT_EQ(d->ihdr.bit_depth, 8);
        EXPECT_EQ(d->ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
        EXPECT_EQ(d->ihdr.interlace_method, 0);
        for (uint32_t t : d->chunk_types) {
            EXPECT_TRUE(t == tag("IHDR") || t == tag("IDAT") || t == tag("IEND")) << t;
        }
        std::vector<uint8_t> want;
        for (size_t i = 0; i < c.bgra.size(); i += 4) {
            want.insert(want.end(), {c.bgra[i + 2], c.bgra[i + 1], c.bgra[i],
                                     c.made_opaque ? uint8_t{255} : c.bgra[i + 3]});
        }
        EXPECT_EQ(d->rgba, want);
    }
}

TEST(IconPng, SizesThatDoNotMatchOrWouldOverflowAreRefused) {
    const std::vector<uint8_t> four(4 * 4 * 4, 255);
    struct Case {
        uint32_t w, h;
        size_t bytes;
    };
    const Case cases[] = {
        {0, 4, 0},
        {4, 0, 0},
        {4, 4, 63},
        {4, 4, 65},
        // 2^32 - 1 squared times 4 wraps 64 bits; 2^16 squared times 4 wraps 32.
        {0xFFFFFFFFu, 0xFFFFFFFFu, 64},
        {65536, 65536, 0},
        {65536, 65536, 64},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes, 255);
        auto png = bgra_to_png(c.w, c.h, bytes);
        ASSERT_FALSE(png) << c.w << "x" << c.h << " with " << c.bytes;
        EXPECT_EQ(png.error(), kIconWrongSize);
    }
    EXPECT_TRUE(bgra_to_png(4, 4, four));
}

}  // namespace
}  // namespace tidemark
