#include "capture/foreground.hpp"

#include "base/text.hpp"
#include "capture/window_icons.hpp"

namespace tidemark {

std::string program_from_path(std::string_view path) {
    size_t sep = path.find_last_of("\\/");
    std::string_view file = sep == std::string_view::npos ? path : path.substr(sep + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && file.size() - dot == 4 &&
        ascii_iequal(file.substr(dot + 1), "exe")) {
        file = file.substr(0, dot);
    }
    return std::string(file);
}

uint64_t idle_secs_from_ticks(InputTicks ticks) {
    uint32_t elapsed = ticks.now_ms - ticks.last_input_ms;
    return elapsed / 1000u;
}

std::optional<ForegroundSample> sample_foreground(Desktop& desktop, LocationLookup& locations,
                                                  IconQueue& icons, int64_t time) {
    std::optional<WindowId> window = desktop.foreground_window();
    if (!window) return std::nullopt;

    // Cut before decoding: a surrogate pair split by the cut ends in U+FFFD.
    std::u16string title_units = desktop.window_title(*window);
    if (title_units.size() > kMaxTitleUnits) title_units.resize(kMaxTitleUnits);
    std::string title = utf16_to_utf8(title_units);

    std::optional<WindowProgram> found = window_program(desktop, *window);
    if (!found) return std::nullopt;
    std::string program = std::move(found->program);
    icons.queue_icon(program, std::move(found->path), *window);

    std::optional<InputTicks> ticks = desktop.input_ticks();
    uint64_t idle = ticks ? idle_secs_from_ticks(*ticks) : 0;

    if (locations.is_private_window(*window, program, title)) {
        return ForegroundSample{std::move(program), "", std::nullopt, time, idle, true};
    }
    std::optional<std::string> location = locations.window_location(*window, program, title);
    return ForegroundSample{std::move(program), std::move(title), std::move(location), time, idle};
}

}  // namespace tidemark
