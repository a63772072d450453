// This desktop's ProgramCatalog: desktop entries for names and pictures,
// the icon themes for the pictures they name, the export folders of Flatpak
// and Snap apps for packaged apps' logos, and PATH for programs known only
// by name. See platform/program_catalog.hpp for what each answer promises.
//
// Not thread-safe: one owner (the tick thread).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_look.hpp"
#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/icon_themes.hpp"
#include "platform/program_catalog.hpp"

namespace tidemark {

struct CatalogFolders {
    // XDG data folders in order of precedence, the Flatpak and Snap export
    // folders among them.
    std::vector<std::filesystem::path> data_folders;
    IconFolders icons;
    std::vector<std::filesystem::path> path_folders;  // PATH
    std::filesystem::path snap_root = "/snap";
    std::string locale;  // the user's language, as LANG writes it
};

// The folders the environment names: XDG_DATA_HOME, XDG_DATA_DIRS, the
// Flatpak and Snap exports, ~/.icons, PATH and the messages locale; and the
// icon theme the desktop's settings files name.
CatalogFolders catalog_folders_from_environment();

// A packaged app, told from its executable's path: Flatpak's
// ".../flatpak/app/<id>/<arch>/<branch>/<commit>/..." or Snap's
// "<snap root>/<name>/<revision>/...".
struct Package {
    enum class Kind { Flatpak, Snap } kind;
    std::string id;                // app id or snap name
    std::filesystem::path folder;  // the package's own folder (through the commit or revision)
};
std::optional<Package> package_of(std::string_view path, const std::filesystem::path& snap_root);

class XdgProgramCatalog final : public ProgramCatalog {
  public:
    // With `look`, pictures are looked up in the icon theme it names at the
    // time of each lookup, not in `folders`' one.
    explicit XdgProgramCatalog(CatalogFolders folders,
                               std::unique_ptr<DesktopLookWatcher> look = nullptr);

    std::optional<ProgramTexts> program_texts(const ProgramRef& program) override;
    std::optional<PictureFile> package_logo(std::string_view path) override;
    std::optional<PictureFile> program_picture(const ProgramRef& program) override;
    std::optional<std::string> find_program(std::string_view program) override;

    DesktopEntryIndex& index() { return index_; }

  private:
    const DesktopEntry* entry_for(const ProgramRef& program);
    // A picture named by `icon` (a theme name, or a path inside `own`).
    std::optional<PictureFile> picture(std::string_view icon, const IconFolders& themes,
                                       std::vector<std::filesystem::path> own);

    CatalogFolders folders_;
    DesktopEntryIndex index_;
    std::unique_ptr<DesktopLookWatcher> look_;
};

}  // namespace tidemark
