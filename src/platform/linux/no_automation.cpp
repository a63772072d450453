// Linux desktops offer neither a per-window accessibility tree that can be
// read the same way nor a list of file-manager folder windows: both answer
// "not available", so capture records no browser address or folder here.
#include "platform/automation.hpp"
#include "platform/shell_windows.hpp"

namespace tidemark {

namespace {

class UnavailableUiAutomation final : public UiAutomation {
  public:
    bool create() override { return false; }
    std::optional<std::u16string> first_value(WindowId,
                                              std::span<const PropertyCondition>) override {
        return std::nullopt;
    }
};

class UnavailableShellWindows final : public ShellWindows {
  public:
    std::optional<std::vector<std::unique_ptr<ShellFolderWindow>>> windows() override {
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<UiAutomation> make_ui_automation() {
    return std::make_unique<UnavailableUiAutomation>();
}

std::unique_ptr<ShellWindows> make_shell_windows() {
    return std::make_unique<UnavailableShellWindows>();
}

}  // namespace tidemark
