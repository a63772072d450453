// Scripted stand-ins for the desktop, the accessibility tree and the shell's
// folder windows, for tests of the capture rules that sit above them. Each
// answers from public fields that a test sets, and counts its calls.
// Not thread-safe; a test drives one from one thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.hpp"
#include "platform/desktop.hpp"
#include "platform/shell_windows.hpp"

namespace tidemark {

struct FakeWindow {
    std::u16string title;  // may hold lone surrogates and exceed any limit
    uint32_t pid = 0;      // 0: the window has gone, its owner can't be told
    bool visible = true;
};

class FakeDesktop final : public Desktop {
  public:
    std::optional<WindowId> foreground;
    std::map<WindowId, FakeWindow> windows;
    // Executable path per process id; a process missing here has ended.
    std::map<uint32_t, std::u16string> processes;
    // Place on the screen per window; a window missing here has none readable.
    std::map<WindowId, WindowRect> rects;
    // Class names and icon per window; a window missing here has none.
    std::map<WindowId, WindowClass> classes;
    std::map<WindowId, IconBitmap> icons;
    // Command line per process id; a process missing here has none readable.
    std::map<uint32_t, std::vector<std::string>> command_lines;
    std::optional<InputTicks> ticks;

    struct Calls {
        int foreground = 0, title = 0, process = 0, path = 0, visible = 0, ticks = 0;
        int window_class = 0, icon = 0, command_line = 0;
    } calls;

    std::optional<WindowId> foreground_window() override;
    std::u16string window_title(WindowId window) override;
    std::optional<uint32_t> window_process(WindowId window) override;
    std::optional<std::u16string> process_image_path(uint32_t pid) override;
    std::optional<WindowClass> window_class(WindowId window) override;
    std::optional<IconBitmap> window_icon(WindowId window) override;
    std::optional<std::vector<std::string>> process_command_line(uint32_t pid) override;
    std::optional<WindowRect> window_rect(WindowId window) override;
    std::vector<WindowId> visible_windows() override;
    std::optional<InputTicks> input_ticks() override;
};

class FakeUiAutomation final : public UiAutomation {
  public:
    bool can_create = true;
    // The address-bar value per window: nothing is a failed search.
    std::map<WindowId, std::optional<std::u16string>> values;
    // The names of each window's own elements; a window not listed has
    // none, and one listed with nothing has names that cannot be read.
    std::map<WindowId, std::optional<std::vector<std::u16string>>> names;
    // What last_miss_may_pass() says after a failed search.
    bool misses_may_pass = false;

    struct Calls {
        int create = 0, first_value = 0, window_names = 0;
    } calls;
    // The conditions of the last search, as (property, value) pairs.
    std::vector<std::pair<AutomationProperty, std::u16string>> last_conditions;

    bool create() override;
    std::optional<std::u16string> first_value(WindowId window,
                                              std::span<const PropertyCondition> any_of) override;
    std::optional<std::vector<std::u16string>> window_names(WindowId window) override;
    bool last_miss_may_pass() const override;

  private:
    bool created_ = false;
    bool last_missed_ = false;
};

struct FakeShellFolder {
    std::optional<WindowId> window;  // nothing: the handle can't be read
    std::optional<std::u16string> location_url;
};

class FakeShellWindows final : public ShellWindows {
  public:
    // Nothing: the list can't be created; a null entry: the item can't be had.
    std::optional<std::vector<std::optional<FakeShellFolder>>> folders =
        std::vector<std::optional<FakeShellFolder>>{};

    struct Calls {
        int windows = 0, window = 0, location_url = 0;
    } calls;

    std::optional<std::vector<std::unique_ptr<ShellFolderWindow>>> windows() override;
};

}  // namespace tidemark
