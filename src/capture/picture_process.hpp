// Draws other programs' pictures in `tidemark-picture`, a short-lived
// process of the program's own started for each one, the way desktop
// thumbnailers work: a file built to crash, stall or swell the image
// readers ends that process, never the tracker. The process gets the file's
// bytes and nothing else of ours, may use 2 seconds, a capped address space
// and 1 MiB of output, and its answer is a PNG that is checked here before
// its pixels are used.
//
// Safe from any thread; each call blocks its caller for at most the time
// limit, so it belongs on a worker, never on the tick thread.
#pragma once

#include <string>

#include "capture/stored_icons.hpp"
#include "platform/limited_process.hpp"

namespace tidemark {

// The caps one drawing runs under.
ProcessLimits picture_limits();

class ChildPictureDecoder final : public PictureDecoder {
  public:
    // `program`: the full path of tidemark-picture.
    explicit ChildPictureDecoder(std::string program, ProcessLimits limits = picture_limits())
        : program_(std::move(program)), limits_(limits) {}

    // Bad when the process refused the picture, crashed, hit a cap or
    // answered with anything but a PNG that fits the stored bounds;
    // NotDrawn when it could not be started.
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile& file,
                                                     uint32_t size) override;

  private:
    std::string program_;
    ProcessLimits limits_;
};

}  // namespace tidemark
