// The desktop as activity capture sees it: which window has the focus, its
// title, class and icon, the process, executable and command line behind it,
// the visible top-level windows and the input idle counters.
//
// Implementations hand back raw facts and explicit failures and apply no rule
// of their own: titles and paths come as UTF-16 units exactly as the system
// gives them (capture cuts, decodes and checks them), and idle time comes as
// the two raw millisecond tick counts (capture does the wrap-safe
// subtraction). An implementation holds a connection that belongs to one
// thread: create and use each instance on the thread that samples.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidemark {

// A top-level window: a pointer-sized handle, never 0.
using WindowId = uint64_t;

// The two names a window gives its program: the instance name ("xterm")
// and the class name ("XTerm").
struct WindowClass {
    std::string instance;
    std::string class_name;
};

// A window's picture: 32-bit pixels in blue, green, red, alpha order, rows
// top to bottom, exactly width x height x 4 bytes.
struct IconBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

// Where a window's own area is on the screen, in pixels from the screen's
// top-left corner.
struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The icon size the window icons are read nearest to, in pixels.
inline constexpr uint32_t kIconSize = 32;

// The system's 32-bit millisecond tick counter now and at the last keyboard
// or mouse input. The counter wraps every 49.7 days.
struct InputTicks {
    uint32_t now_ms = 0;
    uint32_t last_input_ms = 0;
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    // The foreground window, or nothing when the system reports none (or has
    // no display at all).
    virtual std::optional<WindowId> foreground_window() = 0;

    // The window's title as UTF-16 units, possibly longer than the caller
    // keeps and possibly holding lone surrogates. Empty for an untitled
    // window, a window that has gone, or a failed read.
    virtual std::u16string window_title(WindowId window) = 0;

    // The id of the process that owns the window; nothing when the window
    // has gone or its owner cannot be told.
    virtual std::optional<uint32_t> window_process(WindowId window) = 0;

    // The full path of the process's executable as UTF-16 units, of any
    // length; nothing when the process cannot be opened (it has ended, or
    // access is refused) or its path cannot be read.
    virtual std::optional<std::u16string> process_image_path(uint32_t pid) = 0;

    // The window's class names (UTF-8 as the window gives them); nothing
    // when it has gone or names none.
    virtual std::optional<WindowClass> window_class(WindowId window) = 0;

    // The window's own icon, of the size it offers nearest to kIconSize
    // (the larger of two as near); nothing when it offers none.
    virtual std::optional<IconBitmap> window_icon(WindowId window) = 0;

    // The process's command line, its executable's own name first; nothing
    // when it has ended or cannot be read.
    virtual std::optional<std::vector<std::string>> process_command_line(uint32_t pid) = 0;

    // Where the window is on the screen; nothing when it has gone.
    virtual std::optional<WindowRect> window_rect(WindowId window) = 0;

    // The visible top-level windows, in the system's order; empty on failure.
    virtual std::vector<WindowId> visible_windows() = 0;

    // The raw input counters; nothing when they cannot be read.
    virtual std::optional<InputTicks> input_ticks() = 0;
};

// This system's desktop. It never fails to build: without a display it
// answers nothing to every question.
std::unique_ptr<Desktop> make_desktop();

}  // namespace tidemark
