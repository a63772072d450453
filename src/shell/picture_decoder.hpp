// Draws the SVG and XPM icons other programs ship, with Qt's image readers
// (SVG through Qt's SVG image plugin, loaded when the first SVG is drawn;
// XPM is built into Qt). The capture steps hand it the files they find and
// store what it draws.
//
// Safe from any thread: each call uses only objects of its own.
#pragma once

#include "capture/stored_icons.hpp"

namespace tidemark::shell {

class QtPictureDecoder final : public PictureDecoder {
  public:
    // An SVG is drawn to fit `size` x `size` (its proportions kept), an XPM
    // at its own size; the size a file declares is read first, so a huge one
    // is refused before any pixel is made.
    std::optional<IconBitmap> decode(const PictureFile& file, uint32_t size) override;
};

}  // namespace tidemark::shell
