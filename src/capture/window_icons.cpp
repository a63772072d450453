#include "capture/window_icons.hpp"

#include "base/text.hpp"
#include "capture/foreground.hpp"

namespace tidemark {

std::optional<std::string> window_executable(Desktop& desktop, WindowId window) {
    std::optional<uint32_t> pid = desktop.window_process(window);
    if (!pid) return std::nullopt;
    std::optional<std::u16string> path_units = desktop.process_image_path(*pid);
    if (!path_units || path_units->size() >= kPathBufferUnits) return std::nullopt;
    return utf16_to_utf8(*path_units);
}

void queue_icon_for_window(Desktop& desktop, IconQueue& icons, WindowId window) {
    if (desktop.window_title(window).empty()) return;
    std::optional<std::string> path = window_executable(desktop, window);
    if (!path) return;
    std::string program = program_from_path(*path);
    icons.queue_icon(std::move(program), std::move(*path));
}

void queue_icons_of_windows(Desktop& desktop, IconQueue& icons) {
    for (WindowId window : desktop.visible_windows()) queue_icon_for_window(desktop, icons, window);
}

}  // namespace tidemark
