#include "platform/linux/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/x_display.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Xvfb;

// A real X server and a window from a known program, active on it.
class X11 : public ::testing::Test {
  protected:
    void SetUp() override {
        std::optional<Xvfb> x = Xvfb::start();
        ASSERT_TRUE(x) << "Xvfb did not start";
        xvfb_ = std::move(*x);
    }

    // Starts the helper window; its window id.
    WindowId show(const std::string& title, bool with_pid = true) {
        std::vector<std::string> argv = {testing::window_helper_path(), title};
        if (!with_pid) argv.emplace_back("--no-pid");
        std::optional<ChildProcess> h = xvfb_.run(argv);
        EXPECT_TRUE(h);
        if (!h) return 0;
        std::optional<std::string> ready = h->read_line(10s);
        EXPECT_TRUE(ready && ready->starts_with("ready ")) << "the helper window did not open";
        helper_ = std::move(*h);
        return ready ? std::stoull(ready->substr(6)) : 0;
    }

    static std::u16string helper_path_units() {
        char resolved[PATH_MAX];
        EXPECT_NE(::realpath(testing::window_helper_path().c_str(), resolved), nullptr);
        std::string p = resolved;
        return std::u16string(p.begin(), p.end());  // the build folder's path is ASCII
    }

    Xvfb xvfb_;
    ChildProcess helper_;
};

TEST_F(X11, ActiveWindowTitleProcessAndPath) {
    WindowId shown = show("Ledger \xE2\x80\x94 Q3 \xF0\x9F\x93\x88");
    X11Desktop desktop(xvfb_.display());
    ASSERT_EQ(desktop.foreground_window(), shown);
    EXPECT_EQ(desktop.window_title(shown), u"Ledger \u2014 Q3 \U0001F4C8");
    std::optional<uint32_t> pid = desktop.window_process(shown);
    ASSERT_EQ(pid, static_cast<uint32_t>(helper_.pid()));
    EXPECT_EQ(desktop.process_image_path(*pid), helper_path_units());
    std::vector<WindowId> visible = desktop.visible_windows();
    EXPECT_EQ(visible, std::vector<WindowId>{shown});
    EXPECT_EQ(desktop.window_rect(shown), (WindowRect{0, 0, 200, 100}));
}

TEST_F(X11, OwnerFoundWithoutWindowManagerHints) {
    WindowId shown = show("No pid", /*with_pid=*/false);
    X11Desktop desktop(xvfb_.display());
    EXPECT_EQ(desktop.window_process(shown), static_cast<uint32_t>(helper_.pid()));
}

TEST_F(X11, IdleTimeGrowsWhileNothingIsTyped) {
    X11Desktop desktop(xvfb_.display());
    std::optional<InputTicks> first = desktop.input_ticks();
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(300ms);
    std::optional<InputTicks> second = desktop.input_ticks();
    ASSERT_TRUE(second);
    uint32_t idle1 = first->now_ms - first->last_input_ms;
    uint32_t idle2 = second->now_ms - second->last_input_ms;
    EXPECT_GE(idle2, idle1 + 250);
    auto drift = static_cast<int32_t>(second->last_input_ms - first->last_input_ms);
    EXPECT_LT(std::abs(drift), 100) << "the last input stays where it was";
}

TEST_F(X11, VanishedWindowGivesNothing) {
    WindowId shown = show("Short-lived");
    X11Desktop desktop(xvfb_.display());
    ASSERT_EQ(desktop.foreground_window(), shown);

    // Without a window manager the root still names the closed window.
    helper_.stop();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(desktop.window_title(shown), u"");
    EXPECT_EQ(desktop.window_process(shown), std::nullopt);
    EXPECT_EQ(desktop.window_rect(shown), std::nullopt);
    EXPECT_EQ(desktop.foreground_window(), std::nullopt) << "no window in front";
    EXPECT_TRUE(desktop.input_ticks()) << "the connection survives";
}

// Titles as programs set them: WM_NAME alone, in each of the types X
// knows for text, read back as the user saw them.
TEST_F(X11, TitlesOfEveryTextTypeAreDecoded) {
    struct Case {
        const char* type;
        std::string bytes;
        std::u16string title;
    };
    const Case cases[] = {
        {"UTF8_STRING", "Ledger \xE2\x80\x94 Q3", u"Ledger \u2014 Q3"},
        {"STRING", "Caf\xE9 menu", u"Caf\u00E9 menu"},
        // xterm's own form of a title typed in a UTF-8 locale.
        {"COMPOUND_TEXT", "Bluebird \x1B%G\xE2\x80\x94\x1B%@ vim invoice.py",
         u"Bluebird \u2014 vim invoice.py"},
        // Latin-1 is the default right half of compound text.
        {"COMPOUND_TEXT", "Caf\xE9", u"Caf\u00E9"},
        // JIS X 0208 and GB 2312, each switched to by its escape.
        {"COMPOUND_TEXT", "\x1B$(B\x46\x7C\x4B\x5C\x1B(B 2024", u"\u65E5\u672C 2024"},
        {"COMPOUND_TEXT", "\x1B$)A\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
    };
    xcb_connection_t* c = xcb_connect(xvfb_.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    };
    X11Desktop desktop(xvfb_.display());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bytes);
        xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, atom(k.type), 8,
                            static_cast<uint32_t>(k.bytes.size()), k.bytes.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        EXPECT_EQ(desktop.window_title(w), k.title);
    }
    xcb_disconnect(c);
}

// A server on a display number above those that Xvfb::start and other
// programs' test displays take (those count up from 0), so that no other
// test takes the number while the server is down. Tries successive numbers
// from a random start.
std::optional<Xvfb> start_high_xvfb() {
    int first = 700 + static_cast<int>(::getpid() % 200);
    for (int n = first; n < first + 40; ++n) {
        if (auto x = Xvfb::start(n)) return x;
    }
    return std::nullopt;
}

TEST(X11Server, LostServerGivesNothingUntilItIsBack) {
    std::optional<Xvfb> xvfb = start_high_xvfb();
    ASSERT_TRUE(xvfb);
    X11Desktop desktop(xvfb->display());
    ASSERT_TRUE(desktop.input_ticks().has_value());

    int number = xvfb->number();
    xvfb->stop();
    EXPECT_EQ(desktop.foreground_window(), std::nullopt);
    EXPECT_EQ(desktop.input_ticks(), std::nullopt);
    EXPECT_TRUE(desktop.visible_windows().empty());

    // The same display again: the next call reconnects.
    std::optional<Xvfb> again = Xvfb::start(number);
    ASSERT_TRUE(again);
    EXPECT_TRUE(desktop.input_ticks().has_value());
}

TEST(X11NoDisplay, EveryAnswerIsEmpty) {
    X11Desktop desktop("unix:/nonexistent/tidemark-no-display");
    EXPECT_EQ(desktop.foreground_window(), std::nullopt);
    EXPECT_EQ(desktop.window_title(1), u"");
    EXPECT_EQ(desktop.window_process(1), std::nullopt);
    EXPECT_TRUE(desktop.visible_windows().empty());
    EXPECT_EQ(desktop.input_ticks(), std::nullopt);
    EXPECT_EQ(desktop.process_image_path(0), std::nullopt);
}

TEST_F(X11, ExecutableRemovedWhileRunningKeepsItsPath) {
    // /proc names such an executable "<path> (deleted)".
    char dir[] = "/tmp/tidemark-exe-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string copy = std::string(dir) + "/gone helper";
    std::filesystem::copy_file(testing::window_helper_path(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    std::optional<ChildProcess> h = xvfb_.run({copy, "Gone"});
    ASSERT_TRUE(h);
    ASSERT_TRUE(h->read_line(10s));
    std::filesystem::remove_all(dir);

    X11Desktop desktop(xvfb_.display());
    EXPECT_EQ(desktop.process_image_path(static_cast<uint32_t>(h->pid())),
              std::u16string(copy.begin(), copy.end()));
}

}  // namespace
}  // namespace tidemark
