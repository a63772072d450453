// The tray icon's picture and the two status lines of its menu.
//
// The tray is the program's only face while the window is hidden, so these
// say at a glance whether time is being noted and what the business can see
// live. They only make a picture or a text; the caller hands it to the tray.
// Everything here is pure and may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "engine/engine.hpp"

namespace tidemark {

// The state the tray picture shows.
enum class TrayIconState : uint8_t { Running = 0, Paused = 1, Off = 2 };

inline constexpr int kTrayIconSize = 32;
// 32 rows of 32 pixels, top to bottom, left to right, straight RGBA.
using TrayPicture = std::array<uint8_t, kTrayIconSize * kTrayIconSize * 4>;

// A disc in the state's colour with a white ring and, inside, a white clock
// (Running, Off) or two white pause bars (Paused). Every pixel is either fully
// transparent or fully opaque; there are no blended edges.
TrayPicture draw_tray_icon(TrayIconState state);

// The tick loop's name for the day's status the tray reads.
using ShownDayStatus = DayStatus;

// Off without consent, while a sign-in is needed or with a problem, else
// Paused during a pause, else Running.
TrayIconState tray_icon_state(const DayStatus& status);

// One short line such as "Running, 2h 5m today"; a problem comes first.
std::string tray_status_text(const DayStatus& status);

// The tray tooltip for a status line: "Marrowfen Tidemark: " and the line.
std::string tray_tooltip(const std::string& status_text);

// The last live state sent, as stored: `state` is nothing when unset and
// `client_name` nothing when unset or empty.
struct LiveLineFacts {
    std::optional<std::string> state;
    std::optional<std::string> client_name;
};

// What the business can currently see through live sharing, in one line.
// A failed read of the switch or of the live state counts as nothing shared.
std::string live_status_line(bool signed_in, const std::expected<bool, std::string>& share_on,
                             const std::expected<LiveLineFacts, std::string>& live);

}  // namespace tidemark
