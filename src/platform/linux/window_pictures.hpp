// A window's own picture as X keeps it: the _NET_WM_ICON property (a list
// of sizes, each its width, height and ARGB pixels) or, from programs older
// than that, the icon pixmap and mask named by WM_HINTS.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string_view>

#include "platform/desktop.hpp"

namespace tidemark {

// The most of _NET_WM_ICON that is read, in 32-bit words (a 512-pixel
// square and a few smaller sizes).
inline constexpr uint32_t kMaxIconWords = 1u << 19;

// The picture nearest `size` pixels (of two as near, the larger) among the
// pictures of a _NET_WM_ICON value (native-order 32-bit words); nothing when
// it holds no whole picture. A picture that claims more words than are left
// ends the list.
std::optional<IconBitmap> pick_argb_icon(std::string_view words, uint32_t size);

// The icon pixmap of a WM_HINTS value (its nine words), read from the
// server with its mask as transparency; nothing when it names none or it
// cannot be read (a pixmap of an unusual depth or visual included).
std::optional<IconBitmap> read_hint_icon(xcb_connection_t* xcb, std::string_view hints);

}  // namespace tidemark
