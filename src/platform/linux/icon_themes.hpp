// Finds the picture of an icon name in the desktop's icon themes, as the
// desktop's icon theme rules read them: the user's theme, then each theme
// it inherits from (with their own parents, in turn), then "hicolor"
// (which every theme falls back to), then the plain picture folders
// ("pixmaps"). A theme's index names its folders with the size each is
// made for (Size, Scale, and a Type of Fixed, Scalable with MinSize and
// MaxSize, or Threshold), so a theme may lay them out as "48x48/apps" or
// "apps/48". Icons are wanted at 32 pixels: the first listed folder made
// for that size which has the icon wins, else the folder nearest it. A
// theme whose index lists no folders is read from its folders' names
// ("48x48", "24x24@2", "scalable"). In one folder a PNG comes before an
// SVG, an SVG before a compressed SVG (".svgz"), and that before an XPM.
//
// An icon value may also be a path. It is trusted only inside the folders
// the caller names for it (the icon folders and, for packaged apps, the
// package): a relative path, a ".." part, or a path outside them gives
// nothing, so a desktop entry cannot make the program read a file of its
// choosing.
//
// Not thread-safe: one owner. Reads the disk on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_catalog.hpp"

namespace tidemark {

struct IconFolders {
    std::vector<std::filesystem::path> theme_bases;  // ~/.icons, <data folder>/icons, ...
    std::vector<std::filesystem::path> pixmaps;      // <data folder>/pixmaps
    std::string theme;                               // the user's theme; "" for hicolor only
};

// The largest picture file that is read.
inline constexpr size_t kMaxPictureBytes = 200000;

// The file of icon `name` in themes `folders`, or nothing.
std::optional<std::filesystem::path> find_theme_icon(const IconFolders& folders,
                                                     std::string_view name);

// `value` as a path inside one of `allowed` (lexically, with no ".." part),
// or nothing.
std::optional<std::filesystem::path> path_inside(std::string_view value,
                                                 const std::vector<std::filesystem::path>& allowed);

// The format of a picture file's bytes (PNG, SVG or XPM, told by how they
// start, whatever the file is called); nothing for anything else.
std::optional<PictureFile::Format> picture_format(std::string_view bytes);

// The picture in `file` when it is a PNG, SVG or XPM under kMaxPictureBytes.
std::optional<PictureFile> read_picture_file(const std::filesystem::path& file);

}  // namespace tidemark
