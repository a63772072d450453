// Finds the picture of an icon name in the desktop's icon themes: the
// user's theme, the themes it inherits from, then "hicolor" (which every
// theme falls back to), then the plain picture folders ("pixmaps"). Among
// the sizes a theme has, the one nearest 32 pixels wins (the larger of two
// as near; a scaled "@2" folder counts at its drawn size, and the
// "scalable" folder can be drawn at any size, so it counts as 32). Of the
// files at one size a PNG comes before an SVG, an SVG before an XPM.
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
