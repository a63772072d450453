// What the desktop knows about installed programs beyond their running
// processes: their own names for themselves, their pictures, the pictures
// of packaged apps, and where a program known only by name is installed.
// On this desktop that is the desktop entries of the data folders, the
// icon themes, the export folders of Flatpak and Snap apps and PATH.
//
// Answers are facts or nothing; nothing here fails loudly. An instance
// caches what it has read and is not thread-safe: the tick thread owns one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// The program a question is about: its process name, the full path of its
// executable (or script; may be empty) and its window's class names (may be
// empty).
struct ProgramRef {
    std::string_view program;
    std::string_view path;
    std::string_view window_instance;
    std::string_view window_class;
};

// The texts a program gives for itself: a description of what it is and
// the product it belongs to; either may be absent. `for_display` marks texts
// written to be shown as they are (a desktop entry's name), whose letter
// case is the program's own spelling.
struct ProgramTexts {
    std::optional<std::string> description;
    std::optional<std::string> product;
    bool for_display = false;
};

// A picture file as the desktop keeps it, its format told from its bytes
// (not its name; Svgz is an SVG compressed with gzip). The catalog reads it
// and does not decode it.
struct PictureFile {
    enum class Format { Png, Svg, Xpm, Svgz };
    Format format = Format::Png;
    std::vector<uint8_t> bytes;
};

class ProgramCatalog {
  public:
    virtual ~ProgramCatalog() = default;

    // The program's own texts in the user's language; nothing when the
    // desktop knows none.
    virtual std::optional<ProgramTexts> program_texts(const ProgramRef& program) = 0;

    // The logo of the packaged app whose executable is at `path`, a picture
    // file (PNG, SVG or XPM) under 200,000 bytes; nothing for a program
    // outside a package or a package without a usable logo.
    virtual std::optional<PictureFile> package_logo(std::string_view path) = 0;

    // The picture file (PNG, SVG or XPM, under 200,000 bytes) the desktop
    // shows for the program; nothing when it names none that can be read.
    virtual std::optional<PictureFile> program_picture(const ProgramRef& program) = 0;

    // The path of an existing executable (or script) that runs under the
    // process name `program`; nothing when none is known. Names holding
    // anything but letters, digits, " ", "-", "." and "_" are never looked up.
    virtual std::optional<std::string> find_program(std::string_view program) = 0;
};

// This desktop's catalog, reading the folders the environment names.
std::unique_ptr<ProgramCatalog> make_program_catalog();

}  // namespace tidemark
