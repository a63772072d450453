// Draws other programs' pictures in `tidemark-picture`, a short-lived
// process of the program's own started for each one, the way desktop
// thumbnailers work: a file built to crash, stall or swell the image
// readers ends that process, never the tracker. The process gets the file's
// bytes and nothing else of ours, may use 2 seconds, a capped address space
// and 1 MiB of output, and its answer is a PNG that is checked here before
// its pixels are used.
//
// Running out of time is the picture's fault only when the process spent
// most of that time drawing: on a computer too busy to let it run (at login,
// when every program starts at once) a plain picture can miss the time
// without having used much of the processor, and is tried again later.
//
// Safe from any thread; each call blocks its caller for at most the time
// limit, so it belongs on a worker, never on the tick thread.
#pragma once

#include <string>
#include <vector>

#include "capture/stored_icons.hpp"
#include "platform/limited_process.hpp"

namespace tidemark {

// The caps one drawing runs under.
ProcessLimits picture_limits();

// What a drawing's ending says of its picture, for a drawing that gave no
// pixels: NotDrawn when the process could not be started, or ran out of
// time having used less than half of it on the processor; Bad otherwise.
PictureFailure drawing_failure(const LimitedRun& run, const ProcessLimits& limits);

class ChildPictureDecoder final : public PictureDecoder {
  public:
    // `program`: the full path of tidemark-picture.
    explicit ChildPictureDecoder(std::string program, ProcessLimits limits = picture_limits())
        : program_(std::move(program)), limits_(limits) {}

    // The pixels when the process ended by itself with a PNG that fits the
    // stored bounds; else Bad when it answered with anything else, or as
    // drawing_failure() says of its ending.
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile& file,
                                                     uint32_t size) override;

  private:
    std::string program_;
    ProcessLimits limits_;
};

}  // namespace tidemark
