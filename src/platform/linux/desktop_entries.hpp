// The desktop entries of installed applications (".desktop" files in the
// "applications" folder of each XDG data folder), read into what the
// program needs to recognise a running program and name it: the name in
// the user's language, the icon, the window class it starts and the
// program its command runs.
//
// DesktopEntryIndex reads the folders once and again only when one of them
// has changed (a folder's modification time moves whenever a file in it is
// added, removed or renamed), so asking it on every tick costs only a few
// stat calls. Not thread-safe: one owner.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/key_file.hpp"

namespace tidemark {

struct DesktopEntry {
    std::string id;                     // "org.example.App.desktop"; subfolders joined by "-"
    std::filesystem::path data_folder;  // the data folder whose applications/ holds it
    std::string name;                   // in the user's language where the entry has one
    std::string icon;                   // an icon name, or a path as written
    std::string startup_wm_class;
    std::string program;    // the process name its command runs (script-aware), may be empty
    std::string exec_path;  // that command's program or script as written, may be empty
    std::string try_exec;
    bool no_display = false;
};

// The words of an Exec value, with its double-quote quoting undone and
// field codes (%f, %U, ...) dropped; "%%" is a "%".
std::vector<std::string> split_exec(std::string_view exec);

// The process name and path a command line starts: the interpreter's script
// (platform/program_command.hpp) or the command itself; "env" with its
// settings and "flatpak run" (its --command, else the app id) are looked
// through.
struct ExecProgram {
    std::string program;
    std::string path;
};
std::optional<ExecProgram> exec_program(const std::vector<std::string>& words);

// The entry in `text`: its [Desktop Entry] group when that is of Type
// Application, is not Hidden and has a Name. `locales` as locale_keys gives.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string id,
                                                const std::vector<std::string>& locales);

class DesktopEntryIndex {
  public:
    // `data_folders` in order of precedence: an entry id found in an earlier
    // folder hides the same id in later ones.
    DesktopEntryIndex(std::vector<std::filesystem::path> data_folders, std::string locale);

    // The entries now, read again first when a folder changed.
    const std::vector<DesktopEntry>& entries();

    // The entry that describes a program: one whose command runs `program`
    // (or whose path is `path`), else one whose StartupWMClass or own id is
    // the window's class or instance (ASCII case ignored). An entry shown in
    // menus is preferred to a NoDisplay one at each step.
    const DesktopEntry* find(std::string_view program, std::string_view path,
                             std::string_view window_instance, std::string_view window_class);

    // The entry of that id, or null.
    const DesktopEntry* by_id(std::string_view id);

    // How many times the folders were read; for tests of the cache.
    int reads() const { return reads_; }

  private:
    // Modification times of every applications folder and its subfolders.
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> stamp() const;
    void read_all();

    std::vector<std::filesystem::path> data_folders_;
    std::vector<std::string> locales_;
    std::vector<DesktopEntry> entries_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::file_time_type>> stamp_;
    bool read_ = false;
    int reads_ = 0;
};

// Reads a whole small file; nothing when it is missing, not a regular file,
// unreadable or at least `limit` bytes long.
std::optional<std::string> read_small_file(const std::filesystem::path& file, size_t limit);

}  // namespace tidemark
