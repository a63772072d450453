#include "engine/tray_menu.hpp"

#include <utility>

namespace tidemark {

std::vector<TrayMenuEntry> initial_tray_menu() {
    using K = TrayMenuEntry::Kind;
    return {
        {K::Item, "status", "Starting", false, {}},
        {K::Item, "live", "", false, {}},
        {K::Separator, "", "", true, {}},
        {K::Submenu,
         "",
         "Pause",
         true,
         {{K::Item, "pause-10min", "10 minutes", true, {}},
          {K::Item, "pause-1hour", "1 hour", true, {}},
          {K::Item, "pause-tomorrow", "Until tomorrow", true, {}}}},
        {K::Item, "resume", "Resume", true, {}},
        {K::Item, "open", "Open Tidemark", true, {}},
        {K::Item, "quit", "Quit", true, {}},
    };
}

TrayChoice tray_choice(std::string_view id) {
    if (id == "open") return TrayChoice::Open;
    if (id == "quit") return TrayChoice::Quit;
    if (id == "resume") return TrayChoice::Resume;
    if (id == "pause-10min") return TrayChoice::PauseTenMinutes;
    if (id == "pause-1hour") return TrayChoice::PauseOneHour;
    if (id == "pause-tomorrow") return TrayChoice::PauseUntilTomorrow;
    return TrayChoice::None;
}

TrayUpdate tray_update_for(const DayStatus& status, std::string live_line) {
    TrayUpdate u;
    u.picture = draw_tray_icon(tray_icon_state(status));
    u.status_text = tray_status_text(status);
    u.tooltip = tray_tooltip(u.status_text);
    u.live_text = std::move(live_line);
    u.resume_enabled = status.paused_until.has_value();
    u.pause_enabled = status.consented;
    return u;
}

}  // namespace tidemark
