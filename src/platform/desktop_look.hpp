// The parts of the desktop's appearance the program follows: whether the
// user prefers a dark scheme (the window's page takes its dark set then)
// and the icon theme they chose (other programs' pictures are looked up in
// it). Read where the desktop publishes them, and followed while the
// program runs.
//
// A watcher's `current()` is safe from any thread; its callback runs on the
// watcher's own thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tidemark {

// How often at most a change of look is passed on, however fast the
// desktop (or whoever speaks for it) announces changes: a storm of them is
// absorbed, and the latest is what holds in the end.
inline constexpr std::chrono::milliseconds kLookChangeGap{150};

struct DesktopLook {
    bool dark = false;
    std::string icon_theme;  // "" when the desktop names none: hicolor only

    bool operator==(const DesktopLook&) const = default;
};

class DesktopLookWatcher {
  public:
    virtual ~DesktopLookWatcher() = default;
    // The look as last read.
    virtual DesktopLook current() const = 0;
    // Waits up to `limit` for the desktop's services' first answers; true
    // once they are in `current()`.
    virtual bool wait_settled(std::chrono::milliseconds limit) = 0;
};

// Starts following the desktop's look on a thread of its own. `current()`
// answers at once: with what the desktop's files say until the desktop's
// services have answered (within about a second), then with what they say.
// `changed` (may be empty) is called on the watcher's thread with the
// latest look when it differs from the last one told, at most once every
// kLookChangeGap. The watcher stops when destroyed.
std::unique_ptr<DesktopLookWatcher> watch_desktop_look(
    std::function<void(const DesktopLook&)> changed);

}  // namespace tidemark
