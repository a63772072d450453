#include "platform/fake/fake_desktop.hpp"

namespace tidemark {

std::optional<WindowId> FakeDesktop::foreground_window() {
    ++calls.foreground;
    return foreground;
}

std::u16string FakeDesktop::window_title(WindowId window) {
    ++calls.title;
    auto it = windows.find(window);
    return it == windows.end() ? std::u16string{} : it->second.title;
}

std::optional<uint32_t> FakeDesktop::window_process(WindowId window) {
    ++calls.process;
    auto it = windows.find(window);
    if (it == windows.end() || it->second.pid == 0) return std::nullopt;
    return it->second.pid;
}

std::optional<std::u16string> FakeDesktop::process_image_path(uint32_t pid) {
    ++calls.path;
    auto it = processes.find(pid);
    if (it == processes.end()) return std::nullopt;
    return it->second;
}

std::optional<WindowRect> FakeDesktop::window_rect(WindowId window) {
    auto it = rects.find(window);
    if (it == rects.end()) return std::nullopt;
    return it->second;
}

std::optional<WindowClass> FakeDesktop::window_class(WindowId window) {
    ++calls.window_class;
    auto it = classes.find(window);
    if (it == classes.end()) return std::nullopt;
    return it->second;
}

std::optional<IconBitmap> FakeDesktop::window_icon(WindowId window) {
    ++calls.icon;
    auto it = icons.find(window);
    if (it == icons.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::string>> FakeDesktop::process_command_line(uint32_t pid) {
    ++calls.command_line;
    auto it = command_lines.find(pid);
    if (it == command_lines.end()) return std::nullopt;
    return it->second;
}

std::vector<WindowId> FakeDesktop::visible_windows() {
    ++calls.visible;
    std::vector<WindowId> out;
    for (const auto& [id, w] : windows) {
        if (w.visible) out.push_back(id);
    }
    return out;
}

std::optional<InputTicks> FakeDesktop::input_ticks() {
    ++calls.ticks;
    return ticks;
}

bool FakeUiAutomation::create() {
    ++calls.create;
    created_ = created_ || can_create;
    return created_;
}

std::optional<std::u16string> FakeUiAutomation::first_value(
    WindowId window, std::span<const PropertyCondition> any_of) {
    ++calls.first_value;
    last_conditions.clear();
    for (const PropertyCondition& c : any_of) last_conditions.emplace_back(c.property, c.value);
    last_missed_ = true;
    if (!created_) return std::nullopt;
    auto it = values.find(window);
    if (it == values.end() || !it->second) return std::nullopt;
    last_missed_ = false;
    return it->second;
}

std::optional<std::vector<std::u16string>> FakeUiAutomation::window_names(WindowId window) {
    ++calls.window_names;
    last_missed_ = true;
    if (!created_) return std::vector<std::u16string>{};
    auto it = names.find(window);
    if (it == names.end()) return std::vector<std::u16string>{};
    last_missed_ = it->second && it->second->empty();
    return it->second;
}

bool FakeUiAutomation::last_miss_may_pass() const { return last_missed_ && misses_may_pass; }

namespace {

class FakeFolderWindow final : public ShellFolderWindow {
  public:
    FakeFolderWindow(FakeShellFolder folder, FakeShellWindows::Calls& calls)
        : folder_(std::move(folder)), calls_(calls) {}
    std::optional<WindowId> window() override {
        ++calls_.window;
        return folder_.window;
    }
    std::optional<std::u16string> location_url() override {
        ++calls_.location_url;
        return folder_.location_url;
    }

  private:
    FakeShellFolder folder_;
    FakeShellWindows::Calls& calls_;
};

}  // namespace

std::optional<std::vector<std::unique_ptr<ShellFolderWindow>>> FakeShellWindows::windows() {
    ++calls.windows;
    if (!folders) return std::nullopt;
    std::vector<std::unique_ptr<ShellFolderWindow>> out;
    for (const auto& f : *folders) {
        out.push_back(f ? std::make_unique<FakeFolderWindow>(*f, calls) : nullptr);
    }
    return out;
}

}  // namespace tidemark
