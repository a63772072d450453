#include "capture/window_icons.hpp"

#include "base/text.hpp"
#include "capture/foreground.hpp"
#include "platform/program_command.hpp"

namespace tidemark {

WindowProgram program_of_process(std::string path,
                                 const std::optional<std::vector<std::string>>& command_line,
                                 const std::optional<WindowClass>& window_class) {
    WindowProgram out{program_from_path(path), std::move(path)};
    if (!is_interpreter(out.program)) return out;
    if (command_line && !command_line->empty()) {
        std::span<const std::string> args(command_line->begin() + 1, command_line->end());
        if (auto target = interpreted_target(out.program, args)) {
            out.program = std::move(target->name);
            // A script named relative to a folder we do not know is no path.
            if (target->path.starts_with('/')) out.path = std::move(target->path);
            return out;
        }
    }
    if (window_class) {
        const std::string& name =
            window_class->class_name.empty() ? window_class->instance : window_class->class_name;
        if (!name.empty()) out.program = name;
    }
    return out;
}

std::optional<WindowProgram> window_program(Desktop& desktop, WindowId window) {
    std::optional<uint32_t> pid = desktop.window_process(window);
    if (!pid) return std::nullopt;
    std::optional<std::u16string> path_units = desktop.process_image_path(*pid);
    if (!path_units || path_units->size() >= kPathBufferUnits) return std::nullopt;
    std::string path = utf16_to_utf8(*path_units);
    // Only an interpreter's command line and class are asked for: every
    // other program is known by its executable alone.
    if (!is_interpreter(program_from_path(path)))
        return program_of_process(std::move(path), {}, {});
    return program_of_process(std::move(path), desktop.process_command_line(*pid),
                              desktop.window_class(window));
}

void queue_icon_for_window(Desktop& desktop, IconQueue& icons, WindowId window) {
    if (desktop.window_title(window).empty()) return;
    std::optional<WindowProgram> found = window_program(desktop, window);
    if (!found) return;
    icons.queue_icon(std::move(found->program), std::move(found->path), window);
}

void queue_icons_of_windows(Desktop& desktop, IconQueue& icons) {
    for (WindowId window : desktop.visible_windows()) queue_icon_for_window(desktop, icons, window);
}

}  // namespace tidemark
