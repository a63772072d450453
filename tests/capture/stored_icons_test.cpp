// Icons as stored: at most 256 pixels a side, and nothing for a picture that
// would take too much memory to decode or does not decode at all.
#include "capture/stored_icons.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

namespace tidemark {
namespace {

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(uint32_t x, uint32_t y) const {
        return rgba.data() + (size_t{y} * width + x) * 4;
    }
};

Decoded decode(const PngBytes& png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    Decoded out;
    spng_ihdr ihdr{};
    size_t size = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
        return out;
    }
    out.rgba.resize(size);
    if (spng_decode_image(ctx.get(), out.rgba.data(), size, SPNG_FMT_RGBA8, 0)) return {};
    out.width = ihdr.width;
    out.height = ihdr.height;
    return out;
}

// A picture whose left half is opaque red and right half opaque blue.
IconBitmap halves(uint32_t width, uint32_t height) {
    IconBitmap icon{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (x < width / 2) {
                icon.bgra.insert(icon.bgra.end(), {0, 0, 255, 255});
            } else {
                icon.bgra.insert(icon.bgra.end(), {255, 0, 0, 255});
            }
        }
    }
    return icon;
}

PictureFile png_file(const IconBitmap& icon) {
    auto png = bgra_to_png(icon.width, icon.height, icon.bgra);
    return {PictureFile::Format::Png, png ? *png : PngBytes{}};
}

// A black-and-white PNG of `width` x `height` white pixels: one bit a
// pixel, so a huge picture is a small file, and one the program would never
// write itself.
PngBytes one_bit_png(uint32_t width, uint32_t height) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 1;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    spng_set_ihdr(ctx.get(), &ihdr);
    std::vector<uint8_t> rows(size_t{(width + 7) / 8} * height, 0xFF);
    if (spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE)) {
        return {};
    }
    size_t length = 0;
    int rc = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> out(
        static_cast<uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &rc)), &std::free);
    return out ? PngBytes(out.get(), out.get() + length) : PngBytes{};
}

TEST(StoredIcons, LargePicturesAreScaledDownAndSmallOnesKeptAsTheyAre) {
    // A PNG that fits is stored byte for byte.
    const PictureFile small = png_file(halves(48, 48));
    EXPECT_EQ(stored_icon_png(small, nullptr), small.bytes);

    struct Case {
        uint32_t width, height, want_width, want_height;
    };
    for (const Case& c : {Case{1024, 512, 256, 128}, Case{300, 100, 256, 85},
                          Case{2048, 2048, 256, 256}, Case{4000, 1, 256, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const IconBitmap big = halves(c.width, c.height);
        // A PNG file too big to keep is not read here: only the decoder
        // handed in draws it.
        EXPECT_EQ(stored_icon_png(png_file(big), nullptr),
                  std::unexpected(PictureFailure::NotDrawn));
        {
            std::optional<PngBytes> stored = stored_icon_png(big);
            ASSERT_TRUE(stored);
            const Decoded d = decode(*stored);
            EXPECT_EQ(d.width, c.want_width);
            EXPECT_EQ(d.height, c.want_height);
            ASSERT_FALSE(d.rgba.empty());
            // Still red on the left and blue on the right.
            EXPECT_EQ(std::vector<uint8_t>(d.at(0, 0), d.at(0, 0) + 4),
                      (std::vector<uint8_t>{255, 0, 0, 255}));
            const uint8_t* right = d.at(d.width - 1, d.height - 1);
            if (c.want_width > 1) {
                EXPECT_EQ(std::vector<uint8_t>(right, right + 4),
                          (std::vector<uint8_t>{0, 0, 255, 255}));
            }
        }
    }
}

PngBytes one_bit_png(uint32_t side) { return one_bit_png(side, side); }

TEST(StoredIcons, PicturesOfAtMost256PixelsASideAreKeptAsTheyAre) {
    struct Case {
        uint32_t width, height;
        bool fits;
    };
    for (const Case& c : {Case{256, 256, true}, Case{256, 3, true}, Case{3, 256, true},
                          Case{257, 3, false}, Case{3, 257, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PngBytes png = one_bit_png(c.width, c.height);
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(fits_stored_bounds(png), c.fits);
        const auto stored = stored_icon_png(PictureFile{PictureFile::Format::Png, png}, nullptr);
        if (c.fits) {
            EXPECT_EQ(stored, png) << "a picture that fits is stored byte for byte";
        } else {
            // One past the bound is not read here: only a decoder draws it.
            EXPECT_EQ(stored, std::unexpected(PictureFailure::NotDrawn));
        }
    }
}

TEST(StoredIcons, PicturesTooBigToDecodeOrBrokenAreRefused) {
    // 13,000 pixels a side decode to 676 MB; the file is a few kilobytes.
    // Its header alone sends it to the decoder, which bounds what it takes.
    const PngBytes huge = one_bit_png(13000);
    ASSERT_FALSE(huge.empty());
    ASSERT_LT(huge.size(), 200000u);
    EXPECT_EQ(stored_icon_png(PictureFile{PictureFile::Format::Png, huge}, nullptr),
              std::unexpected(PictureFailure::NotDrawn));

    // A PNG that would fit but does not decode is a bad picture.
    PictureFile cut = png_file(halves(32, 32));
    cut.bytes.resize(cut.bytes.size() - 20);
    EXPECT_EQ(stored_icon_png(cut, nullptr), std::unexpected(PictureFailure::Bad));
    EXPECT_EQ(stored_icon_png(IconBitmap{4, 4, std::vector<uint8_t>(63)}), std::nullopt);
    EXPECT_EQ(stored_icon_png(IconBitmap{3000, 3000, {}}), std::nullopt);
}

TEST(StoredIcons, ScalingWeighsColoursByOpacity) {
    // An opaque red pixel beside a clear green one: the mean is half-clear
    // red, not a muddy half-clear brown.
    const IconBitmap two{2, 1, {0, 0, 255, 255, 0, 255, 0, 0}};
    const IconBitmap one = fit_within(two, 1);
    EXPECT_EQ(one.width, 1u);
    EXPECT_EQ(one.height, 1u);
    EXPECT_EQ(one.bgra, (std::vector<uint8_t>{0, 0, 255, 128}));
    const IconBitmap clear = fit_within(IconBitmap{2, 2, std::vector<uint8_t>(16, 0)}, 1);
    EXPECT_EQ(clear.bgra, (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tidemark
