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

// The full path of the executable behind `window`, as UTF-8; nothing when
// the window's process or its path cannot be read or the path is too long.
std::optional<std::string> window_executable(Desktop& desktop, WindowId window);

// Queues the program of `window` when it has a title and its executable can
// be read.
void queue_icon_for_window(Desktop& desktop, IconQueue& icons, WindowId window);

// queue_icon_for_window for every visible top-level window, in the system's order.
void queue_icons_of_windows(Desktop& desktop, IconQueue& icons);

}  // namespace tidemark
