#include "engine/tray_menu.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

TEST(TrayMenu, StartsWithTheListedEntries) {
    const auto menu = initial_tray_menu();
    std::vector<std::string> seen;
    for (const auto& e : menu) {
        seen.push_back(e.id + "|" + e.text + "|" + (e.enabled ? "on" : "off"));
        for (const auto& c : e.children) seen.push_back(" " + c.id + "|" + c.text);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"status|Starting|off", "live||off", "||on", "|Pause|on",
                                        " pause-10min|10 minutes", " pause-1hour|1 hour",
                                        " pause-tomorrow|Until tomorrow", "resume|Resume|on",
                                        "open|Open Tidemark|on", "quit|Quit|on"}));
    EXPECT_EQ(menu[2].kind, TrayMenuEntry::Kind::Separator);
    EXPECT_EQ(menu[3].kind, TrayMenuEntry::Kind::Submenu);
}

TEST(TrayMenu, ChoicesMatchWholeIdsOnly) {
    struct Case {
        const char* id;
        TrayChoice want;
    };
    for (auto c :
         {Case{"open", TrayChoice::Open}, Case{"quit", TrayChoice::Quit},
          Case{"resume", TrayChoice::Resume}, Case{"pause-10min", TrayChoice::PauseTenMinutes},
          Case{"pause-1hour", TrayChoice::PauseOneHour},
          Case{"pause-tomorrow", TrayChoice::PauseUntilTomorrow}, Case{"pause-", TrayChoice::None},
          Case{"pause-2hours", TrayChoice::None}, Case{"Quit", TrayChoice::None},
          Case{"open ", TrayChoice::None}, Case{"", TrayChoice::None},
          Case{"status", TrayChoice::None}}) {
        EXPECT_EQ(tray_choice(c.id), c.want) << '"' << c.id << '"';
    }
}

TEST(TrayMenu, UpdateFollowsTheStatus) {
    const DayStatus paused{.consented = true,
                           .paused_until = 100,
                           .running = false,
                           .noted_secs_today = 5400,
                           .needs_sign_in = false,
                           .problem = {}};
    const TrayUpdate u = tray_update_for(paused, "Nothing is shared live");
    EXPECT_EQ(u.picture, draw_tray_icon(TrayIconState::Paused));
    EXPECT_EQ(u.tooltip, "Marrowfen Tidemark: Paused, 1h 30m today");
    EXPECT_EQ(u.live_text, "Nothing is shared live");
    EXPECT_TRUE(u.resume_enabled);
    EXPECT_TRUE(u.pause_enabled);

    const TrayUpdate off = tray_update_for(DayStatus{}, "");
    EXPECT_EQ(off.picture, draw_tray_icon(TrayIconState::Off));
    EXPECT_EQ(off.status_text, "Not started");
    EXPECT_FALSE(off.resume_enabled);
    EXPECT_FALSE(off.pause_enabled);
}
