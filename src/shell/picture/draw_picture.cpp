#include "shell/picture/draw_picture.hpp"

#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>
#include <algorithm>

#include "capture/stored_icons.hpp"

namespace tidemark::picture {
namespace {

// Real icons nest groups a few levels deep; a document nested far deeper is
// built to exhaust the drawing's recursion.
constexpr int kMaxSvgDepth = 64;

bool within_decode_bound(QSize size) {
    return size.isValid() && !size.isEmpty() &&
           uint64_t(size.width()) * uint64_t(size.height()) * 4 <= kMaxDecodedIconBytes;
}

// A picture embedded in an SVG as the drawing will read it: the base64 text
// after the last "base64,"; without one the drawing reads nothing.
std::optional<std::string> embedded_refusal(QStringView address) {
    const qsizetype at = address.lastIndexOf(u"base64,");
    if (at < 0) return "an embedded picture is not in base64";
    const QByteArray bytes = QByteArray::fromBase64(address.mid(at + 7).toLatin1());
    const bool png = bytes.startsWith("\x89PNG");
    const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
    if (!png && !jpeg) return "an embedded picture is neither PNG nor JPEG";
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    if (!within_decode_bound(reader.size())) return "an embedded picture is too big";
    return std::nullopt;
}

// The picture's pixels, a drawing drawn to fit `size` x `size`. The
// document is parsed, and whatever it names loaded, as soon as its size is
// asked: the caller seals files off before.
std::optional<QImage> read_pixels(QImageReader& reader, bool scalable, int size) {
    const QSize declared = reader.size();
    QSize drawn = declared;
    if (scalable) {
        // A drawing without a size of its own is drawn square.
        drawn = declared.isValid() && !declared.isEmpty()
                    ? declared.scaled(size, size, Qt::KeepAspectRatio)
                    : QSize(size, size);
        if (drawn.isEmpty()) return std::nullopt;
        reader.setScaledSize(drawn);
    }
    if (!within_decode_bound(drawn)) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.size() != drawn) return std::nullopt;
    return image;
}

// `image` scaled down to fit a stored icon, proportions kept.
std::optional<QImage> fit_stored(QImage image) {
    const int64_t side = kMaxStoredIconSide, width = image.width(), height = image.height();
    if (width > side || height > side) {
        // Never a side of 0, however thin the picture.
        const int64_t longer = std::max(width, height);
        const QSize fitted(int(std::max<int64_t>(1, (width * side + longer / 2) / longer)),
                           int(std::max<int64_t>(1, (height * side + longer / 2) / longer)));
        // Premultiplied, so that clear pixels do not darken the edges.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

std::optional<Kind> kind_named(std::string_view name) {
    if (name == "png") return Kind::Png;
    if (name == "xpm") return Kind::Xpm;
    if (name == "svg") return Kind::Svg;
    if (name == "svgz") return Kind::Svgz;
    return std::nullopt;
}

std::optional<std::string> svg_refusal(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    // As the drawing reads it: attributes by the names written in the file.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (++depth > kMaxSvgDepth) return "it is nested too deeply";
                const QStringView element = reader.qualifiedName();
                const bool image = element == u"image" || element.endsWith(u":image");
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    const QStringView name = attribute.qualifiedName();
                    if (name != u"href" && !name.endsWith(u":href")) continue;
                    const QStringView value = attribute.value().trimmed();
                    if (value.startsWith(u'#') && !image) continue;
                    if (!value.startsWith(u"data:", Qt::CaseInsensitive)) {
                        return "it names a file or address";
                    }
                    if (auto refused = embedded_refusal(value)) return refused;
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                // A style sheet may import another from a file.
                if (reader.text().contains(u"@import", Qt::CaseInsensitive)) {
                    return "its style sheet imports a file";
                }
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) return "it is not well-formed";
    return std::nullopt;
}

std::optional<QByteArray> inflate_svgz(const QByteArray& bytes, size_t limit) {
    if (!bytes.startsWith("\x1F\x8B")) return std::nullopt;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t made = sizeof chunk - z.avail_out;
        if (size_t(out.size()) + made > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, qsizetype(made));
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<QImage> draw_picture(Kind kind, QByteArray bytes, int size,
                                   const std::function<void()>& seal,
                                   const std::function<void()>& unseal) {
    const bool scalable = kind == Kind::Svg || kind == Kind::Svgz;
    if (scalable && bytes.startsWith("\x1F\x8B")) {
        // A compressed drawing is checked as the text it holds.
        auto text = inflate_svgz(bytes, 4u << 20);
        if (!text) return std::nullopt;
        bytes = std::move(*text);
    }
    if (scalable && svg_refusal(bytes)) return std::nullopt;
    const char* format = scalable ? "svg" : kind == Kind::Xpm ? "xpm" : "png";
    {
        // The reader's plugin is loaded now, from its file, by reading a
        // picture of our own.
        QBuffer sample;
        sample.setData(scalable ? QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                                : QByteArray());
        sample.open(QIODevice::ReadOnly);
        QImageReader loader(&sample, format);
        (void)loader.size();
    }
    seal();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    std::optional<QImage> image = read_pixels(reader, scalable, size);
    unseal();
    if (!image) return std::nullopt;
    return fit_stored(std::move(*image));
}

}  // namespace tidemark::picture
