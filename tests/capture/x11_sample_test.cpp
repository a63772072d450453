// One real sample: a window of our own test program on a private Xvfb server.
#include <gtest/gtest.h>

#include <thread>

#include "capture/foreground.hpp"
#include "platform/linux/x11_desktop.hpp"
#include "support/x_display.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;

TEST(X11Sample, NamesTheProgramAndTitleAndIdleTimeGrows) {
    std::optional<testing::Xvfb> xvfb = testing::Xvfb::start();
    ASSERT_TRUE(xvfb) << "Xvfb did not start";
    std::optional<testing::ChildProcess> window =
        xvfb->run({testing::window_helper_path(), "Birch Dental \xE2\x80\x93 invoices"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->read_line(10s)) << "the helper window did not open";

    X11Desktop desktop(xvfb->display());
    auto automation = make_ui_automation(desktop);
    auto shell = make_shell_windows();
    LocationLookup locations(*automation, *shell);
    IconQueue icons;

    std::optional<ForegroundSample> first = sample_foreground(desktop, locations, icons, 1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->program, "x11_window_helper");
    EXPECT_EQ(first->title, "Birch Dental \xE2\x80\x93 invoices");
    EXPECT_EQ(first->location, std::nullopt);
    EXPECT_EQ(first->time, 1000);
    std::vector<IconRequest> queued = icons.take_icon_requests();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].path.ends_with("/x11_window_helper")) << queued[0].path;

    std::this_thread::sleep_for(1100ms);
    std::optional<ForegroundSample> second = sample_foreground(desktop, locations, icons, 1005);
    ASSERT_TRUE(second);
    EXPECT_GE(second->idle_secs, first->idle_secs + 1);

    // The window closes: the root still names it, but no sample can be had.
    window->stop();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sample_foreground(desktop, locations, icons, 1010), std::nullopt);
}

// The window manager may leave the root naming a window that is gone. The
// server answers which program owns a window by the bits of its id that
// name the client, whether the window exists or not: a program that took
// the closed window's client slot must not be credited with its time.
TEST(X11Sample, AClosedWindowIsNobodysNotTheProgramInItsSlot) {
    std::optional<testing::Xvfb> xvfb = testing::Xvfb::start();
    ASSERT_TRUE(xvfb) << "Xvfb did not start";
    std::optional<testing::ChildProcess> shown =
        xvfb->run({testing::window_helper_path(), "Notes", "--no-pid"});
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->read_line(10s)) << "the helper window did not open";
    X11Desktop desktop(xvfb->display());
    std::optional<WindowId> closed = desktop.foreground_window();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(desktop.window_process(*closed)) << "the owner is found without _NET_WM_PID";

    shown->stop();
    std::optional<testing::ChildProcess> hidden =
        xvfb->run({testing::window_helper_path(), "", "--hidden"});
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(hidden->read_line(10s)) << "the hidden helper did not start";
    auto automation = make_ui_automation(desktop);
    auto shell = make_shell_windows();
    LocationLookup locations(*automation, *shell);
    IconQueue icons;
    EXPECT_EQ(sample_foreground(desktop, locations, icons, 0), std::nullopt);
    EXPECT_EQ(desktop.foreground_window(), std::nullopt);
}

TEST(X11Sample, NoDisplayNoSample) {
    X11Desktop desktop("unix:/nonexistent/tidemark-no-display");
    auto automation = make_ui_automation(desktop);
    auto shell = make_shell_windows();
    LocationLookup locations(*automation, *shell);
    IconQueue icons;
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(sample_foreground(desktop, locations, icons, tick), std::nullopt);
    }
}

}  // namespace
}  // namespace tidemark
