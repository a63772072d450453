// Other programs' SVG and XPM icons drawn with Qt's image readers, as the
// background process draws them: at the icon size for a drawing, at its own
// size for a bitmap, and nothing for a picture too big or not a picture.
#include "shell/picture_decoder.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

namespace tidemark::shell {
namespace {

QGuiApplication& app() {
    // No window is shown: the drawing needs no display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

PictureFile file(PictureFile::Format format, const std::string& text) {
    return {format, std::vector<uint8_t>(text.begin(), text.end())};
}

std::string svg(const std::string& size) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size +
           " viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#e0218a\"/></svg>";
}

std::string xpm(const std::string& header, int rows, const std::string& row) {
    std::string text = "/* XPM */\nstatic char *p[] = {\n\"" + header + "\",\n\"o c #F08C00\",\n";
    for (int i = 0; i < rows; ++i) text += "\"" + row + "\",\n";
    return text + "};\n";
}

// The first pixel as blue, green, red, alpha.
std::vector<uint8_t> first_pixel(const IconBitmap& icon) {
    return std::vector<uint8_t>(icon.bgra.begin(), icon.bgra.begin() + 4);
}

TEST(PictureDecoder, DrawingsAtTheIconSizeBitmapsAtTheirOwn) {
    app();
    QtPictureDecoder decoder;
    struct Case {
        PictureFile picture;
        uint32_t width, height;
        std::vector<uint8_t> colour;
    };
    const std::vector<uint8_t> magenta{0x8a, 0x21, 0xe0, 255}, orange{0x00, 0x8c, 0xf0, 255};
    const Case cases[] = {
        // A drawing that declares 13,000 pixels a side is still drawn at 32.
        {file(PictureFile::Format::Svg, svg("width=\"13000\" height=\"13000\"")), 32, 32, magenta},
        {file(PictureFile::Format::Svg, svg("width=\"200\" height=\"100\"")), 32, 16, magenta},
        {file(PictureFile::Format::Svg, svg("width=\"8\" height=\"8\"")), 32, 32, magenta},
        {file(PictureFile::Format::Svg, svg("")), 32, 32, magenta},
        {file(PictureFile::Format::Xpm, xpm("16 16 1 1", 16, std::string(16, 'o'))), 16, 16,
         orange},
        {file(PictureFile::Format::Xpm, xpm("300 2 1 1", 2, std::string(300, 'o'))), 300, 2,
         orange},
    };
    for (const Case& c : cases) {
        const std::string text(c.picture.bytes.begin(), c.picture.bytes.end());
        SCOPED_TRACE(text.substr(0, 80));
        std::optional<IconBitmap> drawn = decoder.decode(c.picture, 32);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->width, c.width);
        EXPECT_EQ(drawn->height, c.height);
        ASSERT_EQ(drawn->bgra.size(), size_t{c.width} * c.height * 4);
        EXPECT_EQ(first_pixel(*drawn), c.colour);
    }
}

TEST(PictureDecoder, TooBigOrBrokenGivesNothing) {
    app();
    QtPictureDecoder decoder;
    const PictureFile refused[] = {
        // A bitmap that declares 13,000 pixels a side is refused before any
        // pixel is made (its rows are not even there).
        file(PictureFile::Format::Xpm, xpm("13000 13000 1 1", 2, std::string(20, 'o'))),
        file(PictureFile::Format::Xpm, xpm("16 16 1 1", 3, "oo")),
        file(PictureFile::Format::Xpm, "/* XPM */ nothing"),
        file(PictureFile::Format::Svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"),
        file(PictureFile::Format::Svg, "not a drawing"),
        file(PictureFile::Format::Png, "\x89PNG"),
    };
    for (const PictureFile& picture : refused) {
        const std::string text(picture.bytes.begin(), picture.bytes.end());
        EXPECT_EQ(decoder.decode(picture, 32), std::nullopt) << text.substr(0, 60);
    }
}

TEST(PictureDecoder, StoredAsABoundedPng) {
    app();
    QtPictureDecoder decoder;
    const std::optional<PngBytes> png = stored_icon_png(
        file(PictureFile::Format::Xpm, xpm("400 1 1 1", 1, std::string(400, 'o'))), &decoder);
    ASSERT_TRUE(png);
    // The header's width and height, big-endian at bytes 16 and 20.
    auto word = [&](size_t at) {
        return uint32_t((*png)[at]) << 24 | uint32_t((*png)[at + 1]) << 16 |
               uint32_t((*png)[at + 2]) << 8 | (*png)[at + 3];
    };
    EXPECT_EQ(word(16), 256u);
    EXPECT_EQ(word(20), 1u);
}

}  // namespace
}  // namespace tidemark::shell
