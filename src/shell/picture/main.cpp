// tidemark-picture KIND SIZE: draws the picture on standard input (KIND is
// png, xpm, svg or svgz) and writes it to standard output as a PNG of at
// most 256 pixels a side, drawings fitted to SIZE x SIZE. Exits 0 with the
// PNG, 1 when the picture is refused or unreadable, 2 on wrong arguments.
//
// The tracker starts it for every picture another program hands over and
// caps its time, memory and output; this process adds its own guard: from
// the moment the readers it needs are loaded until the picture's pixels are
// made, it can open no file at all, whatever the picture names.
#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "capture/stored_icons.hpp"
#include "shell/picture/draw_picture.hpp"

namespace {

// Catalog pictures are under 200,000 bytes; anything much larger is not one.
constexpr size_t kMaxInputBytes = 1u << 20;

std::optional<QByteArray> read_input() {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n == 0) return bytes;
        if (n < 0) return std::nullopt;
        if (size_t(bytes.size()) + size_t(n) > kMaxInputBytes) return std::nullopt;
        bytes.append(chunk, n);
    }
}

rlimit open_files{};

// While the picture is read no file can be opened: every descriptor number
// a new file could take is past the limit (0, 1 and 2 stay open). The
// default font is loaded first, so that a drawing's text still has its
// letters.
void seal_files() {
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        painter.drawText(0, 8, QStringLiteral("Aa"));
    }
    if (::getrlimit(RLIMIT_NOFILE, &open_files) != 0) std::_Exit(1);
    const rlimit none{3, open_files.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) std::_Exit(1);
}

// Once the pixels are made, scaling them (with threads of Qt's own, each
// with its wake-up descriptors) needs no file but descriptors again.
void unseal_files() {
    if (::setrlimit(RLIMIT_NOFILE, &open_files) != 0) std::_Exit(1);
}

bool write_all(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(1, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tidemark::picture;
    if (argc != 3) return 2;
    const std::optional<Kind> kind = kind_named(argv[1]);
    int size = 0;
    const char* end = argv[2] + std::strlen(argv[2]);
    if (!kind || std::from_chars(argv[2], end, size).ptr != end || size < 1 || size > 256) {
        return 2;
    }
    std::optional<QByteArray> bytes = read_input();
    if (!bytes) return 1;

    // Drawings need the application's fonts; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    // Qt's readers refuse on their own any picture (an SVG's embedded ones
    // among them) whose pixels would pass the decode bound.
    QImageReader::setAllocationLimit(int(tidemark::kMaxDecodedIconBytes >> 20));

    // Qt scales and converts large images on its thread pool. One thread,
    // started now and kept, fits the address-space cap and needs no new
    // descriptor while files are sealed off.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    QSemaphore started;
    pool->start([&started] { started.release(); });
    started.acquire();

    std::optional<QImage> image =
        draw_picture(*kind, std::move(*bytes), size, seal_files, unseal_files);
    if (!image) return 1;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image->save(&out, "PNG")) return 1;
    return write_all(png) ? 0 : 1;
}
