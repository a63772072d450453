// Other programs' pictures drawn as the tracker draws them: each in a
// tidemark-picture process of its own, at the icon size for a drawing, at
// its own size (at most 256 a side) for a bitmap, and nothing, with the
// tracker untouched, for a picture that is broken, too big or built to hurt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "capture/picture_process.hpp"
#include "support/bin_dir.hpp"
#include "support/gzip.hpp"
#include "support/script_program.hpp"

namespace tidemark {
namespace {

namespace fs = std::filesystem;
using testing::built_programs_dir;
using testing::gzip;

ChildPictureDecoder decoder() {
    return ChildPictureDecoder((built_programs_dir() / "tidemark-picture").string());
}

PictureFile file(PictureFile::Format format, const std::string& text) {
    return {format, std::vector<uint8_t>(text.begin(), text.end())};
}

std::string svg(const std::string& size, const std::string& inside = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           size + " viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#e0218a\"/>" +
           inside + "</svg>";
}

std::string xpm(const std::string& header, int rows, const std::string& row) {
    std::string text = "/* XPM */\nstatic char *p[] = {\n\"" + header + "\",\n\"o c #F08C00\",\n";
    for (int i = 0; i < rows; ++i) text += "\"" + row + "\",\n";
    return text + "};\n";
}

std::string png(uint32_t width, uint32_t height, std::array<uint8_t, 4> bgra) {
    std::vector<uint8_t> pixels;
    for (uint64_t i = 0; i < uint64_t{width} * height; ++i) {
        pixels.insert(pixels.end(), bgra.begin(), bgra.end());
    }
    PngBytes bytes = bgra_to_png(width, height, pixels).value();
    return std::string(bytes.begin(), bytes.end());
}

std::string embedded(const std::string& bytes) {
    const QByteArray base64 = QByteArray::fromStdString(bytes).toBase64();
    return "<image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," +
           base64.toStdString() + "\"/>";
}

std::string image_of(const fs::path& path) {
    return "<image width=\"10\" height=\"10\" xlink:href=\"" + path.string() + "\"/>";
}

std::vector<uint8_t> first_pixel(const IconBitmap& icon) {
    return std::vector<uint8_t>(icon.bgra.begin(), icon.bgra.begin() + 4);
}

TEST(PictureProcess, DrawingsAtTheIconSizeBitmapsAtTheirOwn) {
    struct Case {
        PictureFile picture;
        uint32_t width, height;
        std::vector<uint8_t> colour;
    };
    const std::vector<uint8_t> magenta{0x8a, 0x21, 0xe0, 255}, orange{0x00, 0x8c, 0xf0, 255},
        green{30, 200, 10, 255};
    using F = PictureFile::Format;
    const Case cases[] = {
        // A drawing that declares 13,000 pixels a side is still drawn at 32.
        {file(F::Svg, svg("width=\"13000\" height=\"13000\"")), 32, 32, magenta},
        {file(F::Svg, svg("width=\"200\" height=\"100\"")), 32, 16, magenta},
        {file(F::Svg, svg("width=\"8\" height=\"8\"")), 32, 32, magenta},
        {file(F::Svg, svg("")), 32, 32, magenta},
        {file(F::Svgz, gzip(svg("width=\"64\" height=\"64\""))), 32, 32, magenta},
        // What a drawing holds itself: a part it names by its id, and a
        // small embedded PNG (drawn over the whole square).
        {file(F::Svg, svg("",
                          "<defs><rect id=\"r\" width=\"10\" height=\"10\" fill=\"#0ac81e\"/>"
                          "</defs><use xlink:href=\"#r\"/>")),
         32, 32, green},
        {file(F::Svg, svg("", embedded(png(4, 4, {30, 200, 10, 255})))), 32, 32, green},
        {file(F::Xpm, xpm("16 16 1 1", 16, std::string(16, 'o'))), 16, 16, orange},
        // Bitmaps larger than an icon are scaled down to fit, proportions kept.
        {file(F::Xpm, xpm("400 1 1 1", 1, std::string(400, 'o'))), 256, 1, orange},
        {file(F::Png, png(600, 300, {30, 200, 10, 255})), 256, 128, green},
    };
    ChildPictureDecoder pictures = decoder();
    for (const Case& c : cases) {
        const std::string text(c.picture.bytes.begin(), c.picture.bytes.end());
        SCOPED_TRACE(text.substr(0, 80));
        auto drawn = pictures.decode(c.picture, 32);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->width, c.width);
        EXPECT_EQ(drawn->height, c.height);
        ASSERT_EQ(drawn->bgra.size(), size_t{c.width} * c.height * 4);
        EXPECT_EQ(first_pixel(*drawn), c.colour);
    }
}

TEST(PictureProcess, TooBigOrBrokenIsABadPicture) {
    using F = PictureFile::Format;
    const PictureFile refused[] = {
        // A bitmap that declares 13,000 pixels a side is refused before any
        // pixel is made (its rows are not even there).
        file(F::Xpm, xpm("13000 13000 1 1", 2, std::string(20, 'o'))),
        file(F::Xpm, xpm("16 16 1 1", 3, "oo")),
        file(F::Xpm, "/* XPM */ nothing"),
        file(F::Svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"),
        file(F::Svg, "not a drawing"),
        file(F::Svgz, "\x1F\x8B not gzip"),
        file(F::Png, "\x89PNG"),
        file(F::Png, png(2049, 2048, {1, 2, 3, 255})),
    };
    ChildPictureDecoder pictures = decoder();
    for (const PictureFile& picture : refused) {
        const std::string text(picture.bytes.begin(), picture.bytes.end());
        auto drawn = pictures.decode(picture, 32);
        ASSERT_FALSE(drawn) << text.substr(0, 60);
        EXPECT_EQ(drawn.error(), PictureFailure::Bad) << text.substr(0, 60);
    }
}

// The most memory this process has held since the last call.
long peak_kilobytes_since_last() {
    std::ifstream status("/proc/self/status");
    long peak = -1;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}

// Pictures an icon theme can hold to crash, stall, swell or spy through the
// image readers: none gives a picture, and the tracker's own process goes
// on as it was, its memory flat.
TEST(PictureProcess, HostilePicturesGiveNothingAndLeaveTheTrackerAsItWas) {
    struct TempDir {
        fs::path path =
            fs::path(::testing::TempDir()) / ("hostile-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(reinterpret_cast<uintptr_t>(this)));
        TempDir() { fs::create_directories(path); }
        ~TempDir() { fs::remove_all(path); }
    } dir;
    const fs::path theme = dir.path / "icons/hicolor/scalable/apps";
    fs::create_directories(theme);
    fs::create_directories(dir.path / "secret");
    fs::create_directories(dir.path / "work");
    // A private picture the user can read, which must never become an icon.
    std::ofstream(dir.path / "secret/private.png", std::ios::binary)
        << png(8, 8, {0x11, 0x22, 0x33, 255});
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path self = theme / "evilapp.svg";
    std::ofstream(self) << svg("", image_of(self));
    const fs::path a = theme / "a.svg", b = theme / "b.svg";
    std::ofstream(a) << svg("", image_of(b));
    std::ofstream(b) << svg("", image_of(a));
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; i < 100000; ++i) deep += "<g>";
    deep += "<rect width=\"10\" height=\"10\"/>";
    for (int i = 0; i < 100000; ++i) deep += "</g>";
    deep += "</svg>";
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    using F = PictureFile::Format;
    struct Case {
        const char* what;
        PictureFile picture;
    };
    const Case cases[] = {
        {"an image naming its own file", file(F::Svg, read(self))},
        {"two drawings naming each other", file(F::Svg, read(a))},
        {"an image naming a FIFO", file(F::Svg, svg("", image_of(fifo)))},
        {"an image naming a file by its absolute path",
         file(F::Svg, svg("", image_of(dir.path / "secret/private.png")))},
        {"an image naming a file relative to the working folder",
         file(F::Svg, svg("", image_of("../secret/private.png")))},
        {"an image naming a file by address",
         file(F::Svg, svg("", image_of("file://" + (dir.path / "secret/private.png").string())))},
        {"a part borrowed from another file",
         file(F::Svg, svg("", "<use xlink:href=\"" + a.string() + "#r\"/>"))},
        {"a style sheet importing a file",
         file(F::Svg, svg("", "<style>@import url(" + a.string() + ");</style>"))},
        {"an embedded PNG of 5,600 pixels a side",
         file(F::Svg, svg("", embedded(png(5600, 5600, {1, 2, 3, 255}))))},
        {"an embedded drawing, which could name files of its own",
         file(F::Svg, svg("", embedded(svg("", image_of(self)))))},
        {"groups nested 100,000 deep", file(F::Svg, deep)},
        {"the same, compressed", file(F::Svgz, gzip(deep))},
        {"a compressed drawing that unpacks to 64 MiB",
         file(F::Svgz, gzip(svg("", "<!--" + std::string(64u << 20, ' ') + "-->")))},
    };
    // Relative paths are read from the working folder, as the tracker's is.
    const fs::path was = fs::current_path();
    fs::current_path(dir.path / "work");
    ChildPictureDecoder pictures = decoder();
    // Once the first drawing has run, the tracker's side has all it needs.
    ASSERT_TRUE(pictures.decode(file(F::Svg, svg("")), 32));
    const long before = peak_kilobytes_since_last();
    for (const Case& c : cases) {
        auto drawn = pictures.decode(c.picture, 32);
        ASSERT_FALSE(drawn) << c.what;
        EXPECT_EQ(drawn.error(), PictureFailure::Bad) << c.what;
    }
    fs::current_path(was);
    EXPECT_LT(peak_kilobytes_since_last() - before, 16 * 1024)
        << "the tracker's own memory grew while the pictures were drawn";
}

// Whatever the drawing process does, the caller gets an answer within the
// time limit: a flood of output, a crash or an answer that is no fitting
// PNG is a bad picture; a drawing program that is not there, or one that
// ran out of time without working (waiting, as on a computer too busy to
// let it run), is no verdict on the picture at all. It runs under the caps.
TEST(PictureProcess, AMisbehavingDrawingEndsAsABadPicture) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("misbehaving-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string big = png(300, 300, {1, 2, 3, 255});
    std::ofstream(dir / "big.png", std::ios::binary) << big;
    struct Case {
        const char* what;
        std::string body;
        std::optional<PictureFailure> failure;
    };
    const Case cases[] = {
        {"waits", "cat >/dev/null; exec sleep 30", PictureFailure::NotDrawn},
        {"waits without reading its input", "exec sleep 30", PictureFailure::NotDrawn},
        {"floods its output", "exec yes", PictureFailure::Bad},
        {"crashes", "kill -SEGV $$", PictureFailure::Bad},
        {"answers with no PNG", "echo drawn; exit 0", PictureFailure::Bad},
        {"answers with a PNG too big to keep", "exec cat '" + (dir / "big.png").string() + "'",
         PictureFailure::Bad},
        {"refuses", "exit 1", PictureFailure::Bad},
    };
    const PictureFile picture = file(PictureFile::Format::Svg, svg(""));
    for (const Case& c : cases) {
        ChildPictureDecoder stand_in(testing::write_script_program(dir / "draw", c.body).string(),
                                     ProcessLimits{.time = std::chrono::milliseconds(500),
                                                   .address_space = uint64_t{512} << 20,
                                                   .output = size_t{1} << 20});
        auto drawn = stand_in.decode(picture, 32);
        ASSERT_FALSE(drawn) << c.what;
        EXPECT_EQ(drawn.error(), c.failure) << c.what;
    }
    ChildPictureDecoder missing((dir / "not-there").string());
    auto drawn = missing.decode(picture, 32);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), PictureFailure::NotDrawn);

    // The caps as the drawing process sees them: 512 MiB of address space,
    // no core file, no file written, a few seconds of processor time. It
    // tells them through a FIFO, which the cap on written files spares.
    const fs::path seen = dir / "seen";
    ASSERT_EQ(::mkfifo(seen.c_str(), 0600), 0);
    std::string told;
    std::thread reader([&] {
        std::ifstream in(seen);
        told.assign(std::istreambuf_iterator<char>(in), {});
    });
    ChildPictureDecoder probe(
        testing::write_script_program(
            dir / "probe",
            "{ ulimit -v; ulimit -c; ulimit -f; ulimit -t; } > '" + seen.string() + "'; exit 1")
            .string());
    (void)probe.decode(picture, 32);
    // Should the probe not have written, this lets the reader end.
    const int unblock = ::open(seen.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    reader.join();
    EXPECT_EQ(told, "524288\n0\n0\n3\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tidemark
