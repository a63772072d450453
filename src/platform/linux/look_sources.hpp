// Where this desktop states its look, and which statement wins: for the
// dark preference the settings portal's "color-scheme" (1 dark, 2 light,
// 0 no preference), then XSETTINGS' "Net/ThemeName" (a theme ending in
// "-dark" is dark, as GTK reads it), then GTK's settings.ini
// ("gtk-application-prefer-dark-theme", else its theme's name), else light;
// for the icon theme XSETTINGS' "Net/IconThemeName", then KDE's kdeglobals
// ("[Icons] Theme"), then settings.ini ("gtk-icon-theme-name"), else
// hicolor alone. A source that is missing, refused or says nothing leaves
// the choice to the next one.
//
// Pure apart from reading the two files; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop_look.hpp"
#include "platform/linux/xsettings.hpp"

namespace tidemark {

struct LookSources {
    std::optional<uint32_t> portal_scheme;
    std::optional<XSettings> xsettings;
    std::optional<std::string> kdeglobals;    // the file's text
    std::optional<std::string> gtk_settings;  // gtk-3.0/settings.ini's text
};

DesktopLook look_from(const LookSources& sources);

// Where the two files of `config_home` are; both empty when it is.
struct LookFiles {
    std::filesystem::path kdeglobals;
    std::filesystem::path gtk_settings;
};
LookFiles look_files(const std::filesystem::path& config_home);

// `sources` with the two files of `config_home` read (each up to a bound).
void read_look_files(LookSources& sources, const std::filesystem::path& config_home);

// $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
std::filesystem::path config_home_from_environment();

}  // namespace tidemark
