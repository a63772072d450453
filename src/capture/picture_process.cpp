#include "capture/picture_process.hpp"

namespace tidemark {
namespace {

const char* format_name(PictureFile::Format format) {
    switch (format) {
        case PictureFile::Format::Png:
            return "png";
        case PictureFile::Format::Xpm:
            return "xpm";
        case PictureFile::Format::Svg:
            return "svg";
        case PictureFile::Format::Svgz:
            return "svgz";
    }
    return "png";
}

}  // namespace

ProcessLimits picture_limits() {
    // A drawing process maps about 170 MiB with Qt, its readers and its one
    // worker thread; the rest leaves room for the decode bound several
    // times over. A picture that needs more is not an icon.
    return ProcessLimits{.time = std::chrono::milliseconds(2000),
                         .address_space = uint64_t{512} << 20,
                         .output = size_t{1} << 20};
}

PictureFailure drawing_failure(const LimitedRun& run, const ProcessLimits& limits) {
    switch (run.end) {
        case LimitedRun::End::NotStarted:
            return PictureFailure::NotDrawn;
        case LimitedRun::End::OverTime:
            return run.cpu * 2 >= limits.time ? PictureFailure::Bad : PictureFailure::NotDrawn;
        case LimitedRun::End::Exited:
        case LimitedRun::End::Killed:
        case LimitedRun::End::OverOutput:
            break;
    }
    return PictureFailure::Bad;
}

std::expected<IconBitmap, PictureFailure> ChildPictureDecoder::decode(const PictureFile& file,
                                                                      uint32_t size) {
    const LimitedRun run = run_limited(program_, {format_name(file.format), std::to_string(size)},
                                       file.bytes, limits_);
    if (run.end != LimitedRun::End::Exited || run.code != 0) {
        return std::unexpected(drawing_failure(run, limits_));
    }
    std::optional<IconBitmap> pixels = stored_png_pixels(run.output);
    if (!pixels) return std::unexpected(PictureFailure::Bad);
    return std::move(*pixels);
}

}  // namespace tidemark
