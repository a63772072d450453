// The small-window switch on a real X display: the program's kind of window
// (a web view) made small and on top from the command thread, then normal
// again, and brought back after it was taken off the screen.
#include "shell/window/window_control.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>
#include <cstdlib>
#include <future>

#include "shell/desktop_fixture.hpp"
#include "shell/event_pump.hpp"
#include "shell/window/window_front.hpp"

using namespace tidemark;
using tidemark::testing::pump_until;

namespace {

// Runs `call` on a thread of its own, as the command thread does, and lets
// the window's event loop run until it answers.
std::expected<void, std::string> from_command_thread(
    std::function<std::expected<void, std::string>()> call) {
    auto answer = std::async(std::launch::async, std::move(call));
    EXPECT_TRUE(pump_until(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

}  // namespace

TEST(WindowControl, SmallOnTopInTheCornerThenBackToItsSize) {
    tidemark::testing::VirtualDisplay display;
    tidemark::testing::TempDir home;
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    if (::geteuid() == 0) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    auto view = std::make_unique<QWebEngineView>();
    view->setMinimumSize(720, 560);
    view->resize(900, 700);
    view->move(50, 40);
    view->show();
    ASSERT_TRUE(
        pump_until([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
    const QPoint normal_pos = view->pos();

    auto control = std::make_shared<shell::ShellWindowControl>();
    control->attach(view.get());
    ASSERT_TRUE(from_command_thread([&] { return control->enter_mini(); }));
    ASSERT_TRUE(pump_until([&] { return view->windowHandle()->isExposed(); }));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(340, 188));
    EXPECT_EQ(view->minimumSize(), QSize(260, 150));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Without a frame the window's outer size is its inner size.
    const QRect area = view->screen()->availableGeometry();
    EXPECT_EQ(view->pos(), QPoint(area.right() + 1 - 340 - 16, area.bottom() + 1 - 188 - 16));

    // Twice in a row, then back: where and how big it was before the first.
    ASSERT_TRUE(from_command_thread([&] { return control->enter_mini(); }));
    ASSERT_TRUE(from_command_thread([&] { return control->exit_mini(); }));
    ASSERT_TRUE(pump_until([&] { return view->windowHandle()->isExposed(); }));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(900, 700));
    EXPECT_EQ(view->pos(), normal_pos);
    EXPECT_EQ(view->minimumSize(), QSize(720, 560));
    EXPECT_FALSE(view->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Taken off the screen behind Qt's back, as a window manager can leave
    // it: Qt still holds it as shown, and the way back maps it anew.
    xcb_connection_t* x = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    xcb_unmap_window(x, static_cast<xcb_window_t>(view->windowHandle()->winId()));
    xcb_flush(x);
    ASSERT_TRUE(pump_until([&] { return !view->windowHandle()->isExposed(); }));
    EXPECT_TRUE(view->isVisible());
    shell::bring_to_front(*view);
    EXPECT_TRUE(pump_until([&] { return view->windowHandle()->isExposed(); }));
    xcb_disconnect(x);

    view.reset();
    EXPECT_EQ(from_command_thread([&] { return control->enter_mini(); }),
              std::unexpected(std::string("No window")));
    EXPECT_EQ(control->exit_mini(), std::unexpected(std::string("No window")));
}
