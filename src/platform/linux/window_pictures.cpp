#include "platform/linux/window_pictures.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tidemark {
namespace {

constexpr uint32_t kMaxSide = 1024;
constexpr uint32_t kIconPixmapHint = 1u << 2;
constexpr uint32_t kIconMaskHint = 1u << 5;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

uint32_t word_at(std::string_view words, size_t i) {
    uint32_t w = 0;
    std::memcpy(&w, words.data() + i * 4, 4);
    return w;
}

bool nearer(uint32_t side, uint32_t than, uint32_t size) {
    auto dist = [size](uint32_t s) { return s > size ? s - size : size - s; };
    return dist(side) < dist(than) || (dist(side) == dist(than) && side > than);
}

// One row-major image of a pixmap, as the server sends it in Z format.
struct Image {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, bpp = 0;
    uint32_t stride = 0;
    bool lsb_bytes = true, lsb_bits = true;
    std::vector<uint8_t> data;

    uint32_t pixel(uint32_t x, uint32_t y) const {
        const uint8_t* row = data.data() + size_t{y} * stride;
        if (bpp == 1) {
            uint8_t byte = row[x / 8];
            unsigned bit = lsb_bits ? x % 8 : 7 - x % 8;
            return (byte >> bit) & 1u;
        }
        const uint8_t* p = row + size_t{x} * (bpp / 8);
        uint32_t v = 0;
        for (unsigned i = 0; i < bpp / 8u; ++i) {
            unsigned shift = lsb_bytes ? 8 * i : 8 * (bpp / 8u - 1 - i);
            v |= uint32_t{p[i]} << shift;
        }
        return v;
    }
};

std::optional<Image> read_pixmap(xcb_connection_t* xcb, xcb_pixmap_t pixmap) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, pixmap), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->width > kMaxSide ||
        geometry->height > kMaxSide) {
        return std::nullopt;
    }
    const xcb_setup_t* setup = xcb_get_setup(xcb);
    Image image;
    image.width = geometry->width;
    image.height = geometry->height;
    image.depth = geometry->depth;
    image.lsb_bytes = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    image.lsb_bits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    uint8_t pad = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == image.depth) {
            image.bpp = it.data->bits_per_pixel;
            pad = it.data->scanline_pad;
        }
    }
    if (!(image.bpp == 1 || image.bpp == 16 || image.bpp == 24 || image.bpp == 32) || pad == 0) {
        return std::nullopt;
    }
    uint32_t row_bits = image.width * image.bpp;
    image.stride = (row_bits + pad - 1) / pad * pad / 8;
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(xcb,
                            xcb_get_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr));
    if (!reply) return std::nullopt;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < 0 || static_cast<size_t>(length) < size_t{image.stride} * image.height) {
        return std::nullopt;
    }
    const uint8_t* data = xcb_get_image_data(reply.get());
    image.data.assign(data, data + length);
    return image;
}

// The screen's true-colour masks for a depth; nothing for other visuals.
std::optional<std::array<uint32_t, 3>> colour_masks(xcb_connection_t* xcb, uint8_t depth) {
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(xcb)); s.rem > 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    return std::array{v.data->red_mask, v.data->green_mask, v.data->blue_mask};
                }
            }
        }
    }
    return std::nullopt;
}

uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    unsigned shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

std::optional<IconBitmap> pick_argb_icon(std::string_view words, uint32_t size) {
    const size_t count = words.size() / 4;
    std::optional<std::pair<size_t, uint32_t>> best;  // first word of the pixels, side
    uint32_t best_h = 0;
    for (size_t i = 0; i + 2 <= count;) {
        uint32_t w = word_at(words, i), h = word_at(words, i + 1);
        uint64_t pixels = uint64_t{w} * h;
        if (w == 0 || h == 0 || pixels > count - i - 2) break;
        if (w <= kMaxSide && h <= kMaxSide && (!best || nearer(w, best->second, size))) {
            best = {i + 2, w};
            best_h = h;
        }
        i += 2 + pixels;
    }
    if (!best) return std::nullopt;
    IconBitmap icon{.width = best->second, .height = best_h, .bgra = {}};
    icon.bgra.reserve(size_t{icon.width} * icon.height * 4);
    for (size_t p = 0; p < size_t{icon.width} * icon.height; ++p) {
        uint32_t argb = word_at(words, best->first + p);
        icon.bgra.insert(icon.bgra.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16),
                                           uint8_t(argb >> 24)});
    }
    return icon;
}

std::optional<IconBitmap> read_hint_icon(xcb_connection_t* xcb, std::string_view hints) {
    if (hints.size() < 9 * 4) return std::nullopt;
    const uint32_t flags = word_at(hints, 0);
    if (!(flags & kIconPixmapHint) || word_at(hints, 3) == 0) return std::nullopt;
    std::optional<Image> colour = read_pixmap(xcb, word_at(hints, 3));
    if (!colour) return std::nullopt;
    std::optional<Image> mask;
    if ((flags & kIconMaskHint) && word_at(hints, 7) != 0) {
        mask = read_pixmap(xcb, word_at(hints, 7));
        if (mask &&
            (mask->bpp != 1 || mask->width != colour->width || mask->height != colour->height)) {
            mask.reset();
        }
    }
    std::optional<std::array<uint32_t, 3>> masks;
    if (colour->depth != 1) {
        masks = colour_masks(xcb, colour->depth);
        if (!masks) return std::nullopt;
    }
    IconBitmap icon{.width = colour->width, .height = colour->height, .bgra = {}};
    icon.bgra.reserve(size_t{icon.width} * icon.height * 4);
    for (uint32_t y = 0; y < icon.height; ++y) {
        for (uint32_t x = 0; x < icon.width; ++x) {
            uint32_t p = colour->pixel(x, y);
            uint8_t r, g, b;
            if (masks) {
                r = channel(p, (*masks)[0]);
                g = channel(p, (*masks)[1]);
                b = channel(p, (*masks)[2]);
            } else {
                r = g = b = p ? 0 : 255;  // a bitmap draws its set bits in black on white
            }
            uint8_t a = mask ? (mask->pixel(x, y) ? 255 : 0) : 255;
            icon.bgra.insert(icon.bgra.end(), {b, g, r, a});
        }
    }
    return icon;
}

}  // namespace tidemark
