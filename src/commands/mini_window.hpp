// The small window: the program's one window switched between its normal
// form and a small always-on-top form in the corner of the screen, where the
// page shows only the current client.
//
//   normal: frame and title bar, not on top, minimum 720 x 560, and the
//           size and place it had before it was made small (else 1040 x 760,
//           centred);
//   small:  no frame, above other windows, 340 x 188 (minimum 260 x 150),
//           16 from the bottom-right corner of its monitor's work area.
//
// The logic is written once here over `WindowOps`, the window operations of
// the desktop framework; the shell implements them for its window and runs
// enter_mini / exit_mini on the user-interface thread. `WindowControl` is
// what the commands see of all that.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace tidemark {

// The commands' way to the window. Implementations are safe to call from
// the command thread; they do the work on the window's own thread.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    // Each answers "No window" when the window is gone.
    virtual std::expected<void, std::string> enter_mini() = 0;
    virtual std::expected<void, std::string> exit_mini() = 0;
};

// Device pixels, as the monitor counts them.
struct PhysicalPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PhysicalPoint&) const = default;
};
struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
// Device-independent pixels: physical ones divided by the scale factor.
struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// The monitor a window is on: its work area (the part the taskbar or panels
// leave free) and its scale factor.
struct Monitor {
    PhysicalPoint work_origin;
    PhysicalSize work_size;
    double scale = 1.0;
};

// One window's operations in the desktop framework. Every step may fail
// with the framework's sentence. Used on the window's thread only.
class WindowOps {
  public:
    using Step = std::expected<void, std::string>;
    virtual ~WindowOps() = default;

    virtual std::expected<bool, std::string> is_maximized() = 0;
    // Of the window with its frame.
    virtual std::expected<PhysicalPoint, std::string> outer_position() = 0;
    virtual std::expected<PhysicalSize, std::string> outer_size() = 0;
    // Of the content inside the frame.
    virtual std::expected<PhysicalSize, std::string> inner_size() = 0;
    virtual std::optional<Monitor> monitor() = 0;

    virtual Step maximize() = 0;
    virtual Step unmaximize() = 0;
    virtual Step set_decorations(bool on) = 0;
    virtual Step set_always_on_top(bool on) = 0;
    virtual Step set_min_inner_size(LogicalSize size) = 0;
    virtual Step set_inner_size(LogicalSize size) = 0;
    virtual Step set_inner_size(PhysicalSize size) = 0;
    virtual Step move_to(PhysicalPoint outer) = 0;
    virtual Step center() = 0;
    virtual Step focus() = 0;
};

// The normal window's place, kept while the window is small.
struct SavedGeometry {
    PhysicalPoint outer_position;
    PhysicalSize inner_size;
    bool maximized = false;
    bool operator==(const SavedGeometry&) const = default;
};

// One per process, in memory only: empty at start and after exit_mini;
// filled by the first enter_mini after that. Guarded by its own lock, taken
// with no other lock held.
struct SavedWindowState {
    std::mutex mutex;
    std::optional<SavedGeometry> geometry;
};

inline constexpr LogicalSize kMiniSize{340, 188};
inline constexpr LogicalSize kMiniMinSize{260, 150};
inline constexpr double kMiniMargin = 16;  // logical
inline constexpr LogicalSize kNormalMinSize{720, 560};
inline constexpr LogicalSize kNormalSize{1040, 760};

// Where the small window's frame goes: `outer` away from the bottom-right
// corner of the work area by the margin made physical (16 x scale, halves
// rounded away from zero).
PhysicalPoint mini_corner_position(const Monitor& monitor, PhysicalSize outer);

// Moves `window` to mini_corner_position for its monitor and outer size as
// read now; true when it was there already. Nothing happens when either
// cannot be read. The window manager frames the small window only once it
// shows it, so a desktop places it again from that frame (enter_mini places
// it from the size it can read before).
bool place_mini(WindowOps& window);

// Makes `window` small; "No window" when it is null. Only a failure to drop
// the frame, to set the small size or to stay on top is reported, and the
// steps after it are not made; any other failed step is passed over.
std::expected<void, std::string> enter_mini(WindowOps* window, SavedWindowState& saved);
// Makes `window` normal again; "No window" when it is null, else success:
// a failed step is passed over.
std::expected<void, std::string> exit_mini(WindowOps* window, SavedWindowState& saved);

}  // namespace tidemark
