#include "capture/window_icons.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.hpp"

using namespace tidemark;

TEST(WindowIcons, VisibleTitledWindowsWithAReadableProgramAreQueued) {
    FakeDesktop desktop;
    desktop.windows = {
        {1, {u"Report - Editor", 10, true}},
        {2, {u"", 11, true}},         // no title
        {3, {u"Hidden", 12, false}},  // not visible
        {4, {u"Gone", 0, true}},      // owner can't be told
        {5, {u"Ended", 13, true}},    // process has ended
        {6, {u"Second editor window", 10, true}},
        {7, {u"Mail", 14, true}},
    };
    desktop.processes = {{10, u"C:\\Apps\\Editor.exe"},
                         {11, u"C:\\Apps\\Blank.exe"},
                         {12, u"C:\\Apps\\Hidden.exe"},
                         {14, u"/usr/bin/mail"}};
    IconQueue icons;
    queue_icons_of_windows(desktop, icons);

    std::vector<std::string> queued;
    for (const auto& r : icons.take_icon_requests()) queued.push_back(r.program + "|" + r.path);
    EXPECT_EQ(queued,
              (std::vector<std::string>{"Editor|C:\\Apps\\Editor.exe", "mail|/usr/bin/mail"}));
}
