#include "platform/linux/look_sources.hpp"

#include <cstdlib>

#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/key_file.hpp"

namespace tidemark {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSettingsFileBytes = 256 * 1024;

std::optional<std::string> key(const std::optional<std::string>& text, std::string_view group,
                               std::string_view name) {
    if (!text) return std::nullopt;
    const KeyFile file = parse_key_file(*text);
    auto g = file.find(group);
    if (g == file.end()) return std::nullopt;
    auto k = g->second.find(name);
    if (k == g->second.end() || k->second.empty()) return std::nullopt;
    return k->second;
}

bool dark_theme_name(std::string_view theme) {
    constexpr std::string_view kDark = "-dark";
    if (theme.size() < kDark.size()) return false;
    std::string tail(theme.substr(theme.size() - kDark.size()));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == kDark;
}

std::optional<std::string> setting(const std::optional<XSettings>& settings,
                                   std::string_view name) {
    if (!settings) return std::nullopt;
    auto it = settings->find(name);
    if (it == settings->end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool prefers_dark(const LookSources& s) {
    if (s.portal_scheme == 1u) return true;
    if (s.portal_scheme == 2u) return false;
    if (auto theme = setting(s.xsettings, "Net/ThemeName")) return dark_theme_name(*theme);
    if (auto prefer = key(s.gtk_settings, "Settings", "gtk-application-prefer-dark-theme")) {
        if (*prefer == "1" || *prefer == "true") return true;
    }
    if (auto theme = key(s.gtk_settings, "Settings", "gtk-theme-name")) {
        return dark_theme_name(*theme);
    }
    return false;
}

}  // namespace

DesktopLook look_from(const LookSources& s) {
    DesktopLook look;
    look.dark = prefers_dark(s);
    for (auto named :
         {setting(s.xsettings, "Net/IconThemeName"), key(s.kdeglobals, "Icons", "Theme"),
          key(s.gtk_settings, "Settings", "gtk-icon-theme-name")}) {
        if (named) {
            look.icon_theme = std::move(*named);
            break;
        }
    }
    return look;
}

LookFiles look_files(const fs::path& config_home) {
    if (config_home.empty()) return {};
    return {config_home / "kdeglobals", config_home / "gtk-3.0" / "settings.ini"};
}

void read_look_files(LookSources& sources, const fs::path& config_home) {
    if (config_home.empty()) return;
    const LookFiles files = look_files(config_home);
    sources.kdeglobals = read_small_file(files.kdeglobals, kMaxSettingsFileBytes);
    sources.gtk_settings = read_small_file(files.gtk_settings, kMaxSettingsFileBytes);
}

fs::path config_home_from_environment() {
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && fs::path(c).is_absolute()) return c;
    if (const char* h = std::getenv("HOME"); h && fs::path(h).is_absolute()) {
        return fs::path(h) / ".config";
    }
    return {};
}

}  // namespace tidemark
