#include "platform/linux/desktop_catalog.hpp"

#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/text.hpp"
#include "platform/linux/look_sources.hpp"

namespace tidemark {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The absolute folders of a ":"-separated list; relative ones are ignored,
// as the XDG rules say.
std::vector<fs::path> folder_list(std::string_view list) {
    std::vector<fs::path> out;
    while (true) {
        size_t colon = list.find(':');
        fs::path p(list.substr(0, colon));
        if (p.is_absolute()) out.push_back(p.lexically_normal());
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

void add_once(std::vector<fs::path>& list, fs::path p) {
    p = p.lexically_normal();
    if (std::ranges::find(list, p) == list.end()) list.push_back(std::move(p));
}

bool lookup_name_allowed(std::string_view name) {
    if (name.empty() || !is_valid_utf8(name)) return false;
    return std::ranges::all_of(utf8_to_code_points(name), [](char32_t c) {
        return u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)) ||
               c == ' ' || c == '-' || c == '.' || c == '_';
    });
}

bool executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

CatalogFolders catalog_folders_from_environment() {
    CatalogFolders f;
    const fs::path home = env("HOME");
    fs::path data_home = env("XDG_DATA_HOME");
    if (!data_home.is_absolute()) data_home = home / ".local/share";
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";

    add_once(f.data_folders, data_home);
    for (fs::path& p : folder_list(dirs)) add_once(f.data_folders, std::move(p));
    add_once(f.data_folders, data_home / "flatpak/exports/share");
    add_once(f.data_folders, "/var/lib/flatpak/exports/share");
    add_once(f.data_folders, "/var/lib/snapd/desktop");

    if (home.is_absolute()) f.icons.theme_bases.push_back(home / ".icons");
    for (const fs::path& data : f.data_folders) {
        f.icons.theme_bases.push_back(data / "icons");
        f.icons.pixmaps.push_back(data / "pixmaps");
    }
    LookSources files;
    read_look_files(files, config_home_from_environment());
    f.icons.theme = look_from(files).icon_theme;
    f.path_folders = folder_list(env("PATH"));
    f.locale = messages_locale();
    return f;
}

std::optional<Package> package_of(std::string_view path, const fs::path& snap_root) {
    const fs::path p = fs::path(path).lexically_normal();
    std::vector<fs::path> parts(p.begin(), p.end());
    for (const fs::path& part : parts) {
        if (part == "..") return std::nullopt;
    }
    // Flatpak: .../flatpak/app/<id>/<arch>/<branch>/<commit>/...
    for (size_t i = 0; i + 6 < parts.size(); ++i) {
        if (parts[i] != "flatpak" || parts[i + 1] != "app") continue;
        fs::path folder;
        for (size_t j = 0; j <= i + 5; ++j) folder /= parts[j];
        return Package{Package::Kind::Flatpak, parts[i + 2].string(), folder};
    }
    // Snap: <root>/<name>/<revision>/...
    fs::path rel = p.lexically_relative(snap_root.lexically_normal());
    std::vector<fs::path> inside(rel.begin(), rel.end());
    if (!rel.empty() && inside.size() >= 3 && inside[0] != ".." && inside[0] != ".") {
        return Package{Package::Kind::Snap, inside[0].string(), snap_root / inside[0] / inside[1]};
    }
    return std::nullopt;
}

XdgProgramCatalog::XdgProgramCatalog(CatalogFolders folders,
                                     std::unique_ptr<DesktopLookWatcher> look)
    : folders_(std::move(folders)),
      index_(folders_.data_folders, folders_.locale),
      look_(std::move(look)) {}

const DesktopEntry* XdgProgramCatalog::entry_for(const ProgramRef& program) {
    if (auto package = package_of(program.path, folders_.snap_root)) {
        if (package->kind == Package::Kind::Flatpak) {
            if (auto* e = index_.by_id(package->id + ".desktop")) return e;
        } else {
            // A snap's entries are "<snap>_<app>.desktop"; the one that runs
            // this program first, else the first of them.
            const std::string prefix = package->id + "_";
            const DesktopEntry* first = nullptr;
            for (const DesktopEntry& e : index_.entries()) {
                if (!e.id.starts_with(prefix)) continue;
                if (e.program == program.program) return &e;
                if (!first) first = &e;
            }
            if (first) return first;
        }
    }
    return index_.find(program.program, program.path, program.window_instance,
                       program.window_class);
}

std::optional<ProgramTexts> XdgProgramCatalog::program_texts(const ProgramRef& program) {
    const DesktopEntry* entry = entry_for(program);
    if (!entry) return std::nullopt;
    return ProgramTexts{entry->name, std::nullopt, true};
}

std::optional<PictureFile> XdgProgramCatalog::picture(std::string_view icon,
                                                      const IconFolders& themes,
                                                      std::vector<fs::path> own) {
    if (icon.empty()) return std::nullopt;
    if (icon.find('/') == std::string_view::npos) {
        auto file = find_theme_icon(themes, icon);
        return file ? read_picture_file(*file) : std::nullopt;
    }
    std::vector<fs::path> allowed = std::move(own);
    allowed.insert(allowed.end(), themes.theme_bases.begin(), themes.theme_bases.end());
    allowed.insert(allowed.end(), themes.pixmaps.begin(), themes.pixmaps.end());
    auto file = path_inside(icon, allowed);
    return file ? read_picture_file(*file) : std::nullopt;
}

std::optional<PictureFile> XdgProgramCatalog::package_logo(std::string_view path) {
    std::optional<Package> package = package_of(path, folders_.snap_root);
    if (!package) return std::nullopt;
    if (package->kind == Package::Kind::Flatpak) {
        IconFolders own{{package->folder / "export/share/icons"}, {}, ""};
        if (auto png = picture(package->id, own, {})) return png;
        const DesktopEntry* entry = index_.by_id(package->id + ".desktop");
        if (entry && entry->icon != package->id) return picture(entry->icon, own, {});
        return std::nullopt;
    }
    const fs::path snap = folders_.snap_root / package->id;
    for (const DesktopEntry& e : index_.entries()) {
        if (!e.id.starts_with(package->id + "_")) continue;
        if (auto png = picture(e.icon, IconFolders{}, {snap})) return png;
    }
    for (const char* name : {"icon.png", ""}) {
        fs::path file = package->folder / "meta/gui" / (*name ? name : package->id + ".png");
        if (auto png = read_picture_file(file)) return png;
    }
    return std::nullopt;
}

std::optional<PictureFile> XdgProgramCatalog::program_picture(const ProgramRef& program) {
    const DesktopEntry* entry = entry_for(program);
    if (!entry) return std::nullopt;
    IconFolders themes = folders_.icons;
    if (look_) themes.theme = look_->current().icon_theme;
    std::vector<fs::path> own;
    if (auto package = package_of(program.path, folders_.snap_root)) {
        themes.theme_bases.insert(themes.theme_bases.begin(),
                                  package->folder / "export/share/icons");
        own.push_back(package->kind == Package::Kind::Snap ? folders_.snap_root / package->id
                                                           : package->folder);
    }
    return picture(entry->icon, themes, std::move(own));
}

std::optional<std::string> XdgProgramCatalog::find_program(std::string_view program) {
    if (!lookup_name_allowed(program)) return std::nullopt;
    auto on_path = [&](std::string_view name) -> std::optional<std::string> {
        for (const fs::path& folder : folders_.path_folders) {
            if (executable_file(folder / name)) return (folder / name).string();
        }
        return std::nullopt;
    };
    for (const DesktopEntry& e : index_.entries()) {
        if (e.program != program || e.exec_path.empty()) continue;
        fs::path exec(e.exec_path);
        std::error_code ec;
        if (exec.is_absolute() && fs::exists(exec, ec)) return exec.string();
        if (!exec.is_absolute() && exec.filename() == exec) {
            if (auto found = on_path(e.exec_path)) return found;
        }
    }
    return on_path(program);
}

std::unique_ptr<ProgramCatalog> make_program_catalog() {
    return std::make_unique<XdgProgramCatalog>(catalog_folders_from_environment(),
                                               watch_desktop_look({}));
}

}  // namespace tidemark
