// The desktop as activity capture sees it: which window has the focus, its
// title, the process and executable behind it, the visible top-level windows
// and the input idle counters.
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

    // The visible top-level windows, in the system's order; empty on failure.
    virtual std::vector<WindowId> visible_windows() = 0;

    // The raw input counters; nothing when they cannot be read.
    virtual std::optional<InputTicks> input_ticks() = 0;
};

// This system's desktop. It never fails to build: without a display it
// answers nothing to every question.
std::unique_ptr<Desktop> make_desktop();

}  // namespace tidemark
