// Linux desktops keep no list of file-manager folder windows: the list
// answers "not available", and folders are read from the file manager's
// own window through the accessibility bus instead.
#include "platform/shell_windows.hpp"

namespace tidemark {

namespace {

class UnavailableShellWindows final : public ShellWindows {
  public:
    std::optional<std::vector<std::unique_ptr<ShellFolderWindow>>> windows() override {
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<ShellWindows> make_shell_windows() {
    return std::make_unique<UnavailableShellWindows>();
}

}  // namespace tidemark
