// The once-a-minute look over the desktop for programs that need an icon:
// every visible top-level window with a title offers its program to the icon
// queue, so programs the user keeps open but rarely brings to the front get
// their icon and display name too.
//
// Runs on the thread that owns the desktop, like sample_foreground.
#pragma once

#include <optional>
#include <string>

#include "capture/icon_queue.hpp"
#include "platform/desktop.hpp"

namespace tidemark {

// The program behind a window: its process name and its executable's full
// path (UTF-8). A program run by an interpreter is its script (or jar,
// module, main class), else its window's class, so two Python programs are
// two programs; every other program is its executable.
struct WindowProgram {
    std::string program;
    std::string path;
};

// The program of the process whose executable is at `path`, from its command
// line and its window's class as read (either may be missing).
WindowProgram program_of_process(std::string path,
                                 const std::optional<std::vector<std::string>>& command_line,
                                 const std::optional<WindowClass>& window_class);

// The program behind `window`; nothing when the window's process or its
// executable's path cannot be read or the path is too long.
std::optional<WindowProgram> window_program(Desktop& desktop, WindowId window);

// Queues the program of `window` when it has a title and its executable can
// be read.
void queue_icon_for_window(Desktop& desktop, IconQueue& icons, WindowId window);

// queue_icon_for_window for every visible top-level window, in the system's order.
void queue_icons_of_windows(Desktop& desktop, IconQueue& icons);

}  // namespace tidemark
