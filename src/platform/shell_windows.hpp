// The file manager's open folder windows, as the desktop shell lists them:
// for each, the top-level window that shows it and the address of the folder
// ("file:///C:/Work" and the like).
//
// Bound to the thread that uses it, like UiAutomation. Where the system
// keeps no such list the implementation answers "not available" (nothing).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace tidemark {

// One entry of the shell's window list.
class ShellFolderWindow {
  public:
    virtual ~ShellFolderWindow() = default;
    // The top-level window showing the folder; nothing when it cannot be read.
    virtual std::optional<WindowId> window() = 0;
    // The folder's address as UTF-16 units; nothing when it cannot be read.
    virtual std::optional<std::u16string> location_url() = 0;
};

class ShellWindows {
  public:
    virtual ~ShellWindows() = default;
    // The shell's windows in its own order. A null entry is an index whose
    // item could not be had as a folder window. Nothing when the list itself
    // cannot be created or counted.
    virtual std::optional<std::vector<std::unique_ptr<ShellFolderWindow>>> windows() = 0;
};

// This system's shell windows; on Linux they are never available.
std::unique_ptr<ShellWindows> make_shell_windows();

}  // namespace tidemark
