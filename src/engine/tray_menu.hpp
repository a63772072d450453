// The tray menu's items and choices, and what the tick loop hands the tray.
//
// Plain data and pure functions, so the desktop layer only has to draw what
// it is given and the loop that keeps the tray current needs no window
// toolkit. `TraySink` and `Notifier` are the two seams through which that
// loop reaches the desktop; their implementations must accept calls from any
// thread and carry them to the user-interface thread themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/tray_picture.hpp"

namespace tidemark {

// One entry of the tray menu, top to bottom. A submenu holds its items in
// `children`; a separator has an empty id and text.
struct TrayMenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;
    std::vector<TrayMenuEntry> children;
};

// The menu as it stands at start, before the first tick.
std::vector<TrayMenuEntry> initial_tray_menu();

// What a chosen menu id asks for. Ids are compared whole and byte for byte:
// anything else, the bare "pause-" included, is `None`.
enum class TrayChoice {
    None,
    Open,
    Quit,
    Resume,
    PauseTenMinutes,
    PauseOneHour,
    PauseUntilTomorrow
};
TrayChoice tray_choice(std::string_view id);

// Everything one tick changes on the tray.
struct TrayUpdate {
    TrayPicture picture{};
    std::string status_text;
    std::string tooltip;
    std::string live_text;
    bool resume_enabled = false;
    bool pause_enabled = false;
};

// The tray's look for a day status and the current live line.
TrayUpdate tray_update_for(const DayStatus& status, std::string live_line);

// Receives tray updates from the tick loop, on any thread.
class TraySink {
  public:
    virtual ~TraySink() = default;
    virtual void apply(const TrayUpdate& update) = 0;
};

// Shows a desktop notification with a title and a body, from any thread. A
// notification that cannot be shown is dropped.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace tidemark
