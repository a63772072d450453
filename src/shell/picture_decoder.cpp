#include "shell/picture_decoder.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tidemark::shell {

std::optional<IconBitmap> QtPictureDecoder::decode(const PictureFile& file, uint32_t size) {
    const bool scalable = file.format == PictureFile::Format::Svg;
    if (!scalable && file.format != PictureFile::Format::Xpm) return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char*>(file.bytes.data()),
                     static_cast<qsizetype>(file.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, scalable ? "svg" : "xpm");
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    QSize drawn = declared;
    if (scalable) {
        // A drawing without a size of its own is drawn square.
        drawn = declared.isValid() && !declared.isEmpty()
                    ? declared.scaled(int(size), int(size), Qt::KeepAspectRatio)
                    : QSize(int(size), int(size));
        if (drawn.isEmpty()) return std::nullopt;
        reader.setScaledSize(drawn);
    }
    if (!drawn.isValid() || drawn.isEmpty() ||
        uint64_t(drawn.width()) * uint64_t(drawn.height()) * 4 > kMaxDecodedIconBytes) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull() || image.size() != drawn) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32);
    IconBitmap out{
        .width = uint32_t(image.width()), .height = uint32_t(image.height()), .bgra = {}};
    out.bgra.reserve(size_t(out.width) * out.height * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            out.bgra.insert(out.bgra.end(), {uint8_t(qBlue(p)), uint8_t(qGreen(p)),
                                             uint8_t(qRed(p)), uint8_t(qAlpha(p))});
        }
    }
    return out;
}

}  // namespace tidemark::shell
