// One look at the foreground window per tick: the program (its executable's
// file name without ".exe", or the script an interpreter runs), the window title, the place the
// window shows and the seconds since the last keyboard or mouse input. The tick thread takes one
// sample per tick, before it takes the engine's lock, and hands it to the engine; no sample means
// nothing can be tracked this tick.
//
// sample_foreground runs on the thread that owns the desktop and the
// location lookup it is given; program_from_path and idle_secs_from_ticks
// are pure and safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/icon_queue.hpp"
#include "capture/window_location.hpp"
#include "platform/desktop.hpp"

namespace tidemark {

// Titles are kept to this many UTF-16 units as read, before decoding.
inline constexpr size_t kMaxTitleUnits = 511;
// Executable paths of this many UTF-16 units or more are not read.
inline constexpr size_t kPathBufferUnits = 520;

struct ForegroundSample {
    std::string program;  // may be empty
    std::string title;    // valid UTF-8, may be empty
    // A browser's address-bar text as read, or a folder as a LocationKey.
    std::optional<std::string> location;
    int64_t time = 0;        // the Unix seconds the caller passed in
    uint64_t idle_secs = 0;  // 0 when the input counters can't be read
    // A private-browsing window: its title is empty and it has no place.
    bool is_private = false;
};

// The foreground window's sample, or nothing when there is no foreground
// window or its process or executable path can't be read. The program and
// path of every sample whose path was read go onto `icons`. A private
// window's sample carries neither its title nor its place. Reads no clock.
std::optional<ForegroundSample> sample_foreground(Desktop& desktop, LocationLookup& locations,
                                                  IconQueue& icons, int64_t time);

// The file name after the last "\" or "/", less a final ".exe" in any ASCII
// letter case. "C:\Tools\Editor.EXE" is "Editor"; "setup.exe.old" stays.
std::string program_from_path(std::string_view path);

// Whole seconds between the two counter readings, wrap-safe: the difference
// is taken in unsigned 32-bit arithmetic.
uint64_t idle_secs_from_ticks(InputTicks ticks);

}  // namespace tidemark
