// Drawing the pictures other programs ship (SVG, compressed SVG, XPM, and
// PNGs too big to keep as they are) into a stored icon's size, with Qt's
// image readers. Only `tidemark-picture`, the short-lived process the
// tracker starts for each such picture, runs this: a hostile file can
// crash or stall Qt's readers, and there it takes nothing else along.
//
// An SVG may draw only what it holds itself: any reference to a file or an
// address (an href that is neither `data:` nor, outside `<image>`, a
// `#fragment` of the same file) refuses the whole picture, and so does an
// embedded picture that is not a PNG or JPEG or whose pixels would take
// more than the decode bound. Single-threaded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>
#include <string>

namespace tidemark::picture {

enum class Kind { Png, Xpm, Svg, Svgz };

// The kind named on the command line ("png", "xpm", "svg", "svgz").
std::optional<Kind> kind_named(std::string_view name);

// Why the SVG text `xml` may not be drawn; nothing when it may.
std::optional<std::string> svg_refusal(const QByteArray& xml);

// The SVG text of a compressed SVG, at most `limit` bytes of it; nothing
// when it is not gzip data or holds more.
std::optional<QByteArray> inflate_svgz(const QByteArray& bytes, size_t limit);

// The picture in `bytes` drawn as Kind says: a drawing to fit `size` x
// `size` pixels (proportions kept), a bitmap at its own size; either way at
// most 256 pixels a side. Nothing when it is refused, cannot be read, or
// would take more than the decode bound. `seal` runs once everything the
// reading needs is loaded and checked, just before the pixels are made
// from the file, `unseal` just after.
std::optional<QImage> draw_picture(Kind kind, QByteArray bytes, int size,
                                   const std::function<void()>& seal,
                                   const std::function<void()>& unseal);

}  // namespace tidemark::picture
