// Real programs on a private desktop: an Xvfb display, a session bus of the
// test's own with the accessibility bus behind it, Debian's chromium showing
// pages of a local server and thunar showing a test folder. Each sample is
// taken the way the tick thread takes it, of the window made active.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>

#include "base/text.hpp"
#include "capture/foreground.hpp"
#include "fake_server/fake_server.hpp"
#include "platform/linux/atspi_automation.hpp"
#include "platform/linux/x11_desktop.hpp"
#include "support/x_display.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: a browser's first start on a busy machine can take long.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1><input></body></html>";
}

class AtspiDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tidemark-atspi-" + std::to_string(rd()));
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        xvfb_ = testing::Xvfb::start();
        ASSERT_TRUE(xvfb_) << "Xvfb did not start";
        // The session's own services, the accessibility bus among them, keep
        // their sockets in the test's folder.
        env_ = {"DISPLAY=" + xvfb_->display(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                "HOME=" + dir_.string(), "NO_AT_BRIDGE=0"};
        session_ = testing::ChildProcess::start(
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env_);
        ASSERT_TRUE(session_);
        std::optional<std::string> address = session_->read_line(20s);
        ASSERT_TRUE(address && !address->empty()) << "no session bus";
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + *address);

        desktop_ = std::make_unique<X11Desktop>(xvfb_->display());
        automation_ = std::make_unique<AtspiAutomation>(make_dbus_atspi_bus(*address), *desktop_);
        // Announced before the browser starts, as when Tidemark runs first.
        ASSERT_TRUE(automation_->create()) << "no accessibility bus";
    }

    void TearDown() override {
        programs_.clear();
        automation_.reset();
        session_.reset();
        xvfb_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void start(std::vector<std::string> argv) {
        fs::path log = dir_ / (argv[0] + "-" + std::to_string(programs_.size()) + ".log");
        auto child = testing::ChildProcess::start(argv, env_, -1, log.string());
        ASSERT_TRUE(child) << argv[0];
        programs_.push_back(Program{std::move(*child), argv[0], log});
    }

    // Starts the first copy of a program and waits until it shows a window
    // titled `part`. A copy that ends before it shows one is started once
    // more, and said so: on a loaded machine a program may give up on its
    // start, which says nothing about the lookups tested here; one that
    // does so twice fails the test, with how it ended.
    void start_showing(const std::vector<std::string>& argv, const std::string& part) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            start(argv);
            Program& p = programs_.back();
            bool shown = eventually([&] { return window_titled(part) || p.process.ended(); });
            if (shown && window_titled(part)) return;
            std::string why = testing::ending_of(p.process, p.log.string());
            if (attempt == 0 && p.process.ended()) {
                std::cerr << p.name << " ended before it showed a window (" << why
                          << "); started again\n";
                continue;
            }
            FAIL() << "no window titled " << part << " among " << all_titles() << programs_report();
        }
    }

    // How each program started so far has ended, if it has, with the end of
    // its error output: what a failure message needs when a window never
    // came.
    std::string programs_report() {
        std::string report;
        for (Program& p : programs_) {
            report += "\n" + p.name + ": " + testing::ending_of(p.process, p.log.string());
        }
        return report;
    }

    // The titles of all top-level windows, for failure messages.
    std::string all_titles() {
        std::string titles;
        windows_titled("\n", &titles);
        return titles;
    }

    // The top-level window whose title contains `part`.
    std::optional<WindowId> window_titled(const std::string& part) {
        std::vector<WindowId> found = windows_titled(part);
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    // All top-level windows whose title contains `part`, in stacking order.
    std::vector<WindowId> windows_titled(const std::string& part, std::string* seen = nullptr) {
        xcb_connection_t* c = xcb_connect(xvfb_->display().c_str(), nullptr);
        std::vector<WindowId> found;
        if (!xcb_connection_has_error(c)) {
            xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
            if (tree) {
                xcb_window_t* kids = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                    std::string title = utf16_to_utf8(desktop_->window_title(kids[i]));
                    if (seen) *seen += title + "; ";
                    if (title.find(part) != std::string::npos) found.push_back(kids[i]);
                }
                std::free(tree);
            }
        }
        xcb_disconnect(c);
        return found;
    }

    // Makes `window` the foreground window, as a window manager would.
    void activate(WindowId window) {
        xcb_connection_t* c = xcb_connect(xvfb_->display().c_str(), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        auto id = static_cast<uint32_t>(window);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1,
                            &id);
        std::free(atom);
        // A request only flushed may be dropped when the connection closes
        // at once: wait for the server to have handled it.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    // A sample with a lookup of its own, so that an answer remembered from
    // before the program had drawn its window never hides a later one.
    std::optional<ForegroundSample> fresh_sample() {
        auto shell = make_shell_windows();
        LocationLookup lookup(*automation_, *shell);
        IconQueue icons;
        return sample_foreground(*desktop_, lookup, icons, 0);
    }

    // Waits for the window titled `part`, brings it to the front and waits
    // until its sample names `location`.
    std::optional<ForegroundSample> front_sample(const std::string& part,
                                                 const std::optional<std::string>& location) {
        return sample_when(part, [&](const ForegroundSample& s) { return s.location == location; });
    }

    // The same, until the sample says the window is private.
    std::optional<ForegroundSample> private_sample(const std::string& part) {
        return sample_when(part, [](const ForegroundSample& s) { return s.is_private; });
    }

    // The same, until the sample says the window is not private; the last
    // sample, private, when it never does within the bound.
    std::optional<ForegroundSample> ordinary_sample(const std::string& part) {
        return sample_when(part, [](const ForegroundSample& s) { return !s.is_private; });
    }

    std::optional<ForegroundSample> sample_when(
        const std::string& part, const std::function<bool(const ForegroundSample&)>& done) {
        std::optional<WindowId> window;
        if (!eventually([&] { return (window = window_titled(part)).has_value(); })) {
            ADD_FAILURE() << "no window titled " << part << " among " << all_titles()
                          << programs_report();
            return std::nullopt;
        }
        activate(*window);
        std::optional<ForegroundSample> sample;
        eventually([&] {
            sample = fresh_sample();
            return sample && done(*sample);
        });
        return sample;
    }

    // Runs a program on the display to its end; true when it ends with 0.
    bool run(const std::vector<std::string>& argv) {
        std::optional<testing::ChildProcess> child = testing::ChildProcess::start(argv, env_);
        if (!child) return false;
        std::optional<std::string> how;
        eventually([&] { return (how = child->ended()).has_value(); }, 20s);
        return how == "exit 0";
    }

    static constexpr PropertyCondition kEditableField[] = {
        {AutomationProperty::ControlType, u"Edit"}};

    fs::path dir_;
    std::optional<testing::Xvfb> xvfb_;
    std::vector<std::string> env_;
    std::optional<testing::ChildProcess> session_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<AtspiAutomation> automation_;
    struct Program {
        testing::ChildProcess process;
        std::string name;
        fs::path log;
    };
    std::vector<Program> programs_;
};

TEST_F(AtspiDesktop, ChromiumGivesTheAddressOfTheTabShownButNoneForAPrivateWindow) {
    FakeServer server;
    for (const char* name : {"one", "two", "three"}) {
        server.script(std::string("/") + name,
                      {"GET", 200, page(std::string("Invoice ") + name), "text/html", 0});
    }
    // Another address of the same title.
    server.script("/two-again", {"GET", 200, page("Invoice two"), "text/html", 0});
    std::string host = server.base().substr(std::string("http://").size());
    // The first start waits for the window it shows; later ones hand their
    // page to the running browser and end.
    auto chromium = [&](const char* profile, std::vector<std::string> extra,
                        std::optional<std::string> shows) {
        std::vector<std::string> argv = {"chromium", "--no-sandbox",
                                         "--user-data-dir=" + (dir_ / profile).string(),
                                         "--no-first-run", "--password-store=basic"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (shows) {
            start_showing(argv, *shows);
        } else {
            start(argv);
        }
    };

    ASSERT_NO_FATAL_FAILURE(chromium("profile", {server.base() + "/one"}, "Invoice one"));
    std::optional<ForegroundSample> sample = front_sample("Invoice one", host + "/one");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->program, "chromium");
    EXPECT_EQ(sample->location, host + "/one") << sample->title;
    std::optional<WindowId> window = desktop_->foreground_window();

    // A second tab in the same window comes to the front: the address follows.
    chromium("profile", {server.base() + "/two"}, {});
    sample = front_sample("Invoice two", host + "/two");
    ASSERT_TRUE(sample);
    EXPECT_EQ(desktop_->foreground_window(), window);
    EXPECT_EQ(sample->location, host + "/two") << sample->title;

    // An incognito window is private, though its title on the display does
    // not say so: its sample carries neither title nor address.
    chromium("profile", {"--incognito", server.base() + "/three"}, {});
    sample = private_sample("Invoice three");
    ASSERT_TRUE(sample);
    EXPECT_NE(desktop_->foreground_window(), window);
    EXPECT_EQ(sample->program, "chromium");
    EXPECT_EQ(sample->title, "");
    EXPECT_EQ(sample->location, std::nullopt);
    // Found so by the name the tree gives it, not only withheld while the
    // tree might still be naming it.
    std::optional<WindowId> incognito = desktop_->foreground_window();
    ASSERT_TRUE(incognito);
    std::vector<std::u16string> names =
        automation_->window_names(*incognito).value_or(std::vector<std::u16string>{});
    EXPECT_NE(std::find(names.begin(), names.end(), u"Invoice three - Chromium (Incognito)"),
              names.end());

    // The ordinary window beside it still gives its title and address.
    sample = front_sample("Invoice two", host + "/two");
    ASSERT_TRUE(sample);
    EXPECT_FALSE(sample->is_private);
    EXPECT_EQ(sample->title, "Invoice two - Chromium");

    // The incognito window shows the same page as the ordinary one: the two
    // are told apart by where they stand on the screen.
    chromium("profile", {"--incognito", server.base() + "/two-again"}, {});
    std::vector<WindowId> both;
    ASSERT_TRUE(eventually([&] { return (both = windows_titled("Invoice two")).size() == 2; }))
        << all_titles() << programs_report();
    std::optional<ForegroundSample> ordinary_sample, incognito_sample;
    eventually([&] {
        ordinary_sample.reset();
        incognito_sample.reset();
        for (WindowId w : both) {
            activate(w);
            std::optional<ForegroundSample> s = fresh_sample();
            if (s && w == *incognito && s->is_private) incognito_sample = s;
            if (s && w != *incognito && s->location == host + "/two") ordinary_sample = s;
        }
        return ordinary_sample && incognito_sample;
    });
    ASSERT_TRUE(ordinary_sample) << "the ordinary window was taken for the incognito one";
    ASSERT_TRUE(incognito_sample);
    EXPECT_EQ(ordinary_sample->title, "Invoice two - Chromium");
    EXPECT_EQ(incognito_sample->title, "");
    EXPECT_EQ(automation_->window_names(*incognito),
              std::vector<std::u16string>{u"Invoice two - Chromium (Incognito)"});
}

TEST_F(AtspiDesktop, FirefoxPrivateWindowIsPrivateAndTheOrdinaryOneBesideItIsNot) {
    FakeServer server;
    for (const char* name : {"four", "five"}) {
        server.script(std::string("/") + name,
                      {"GET", 200, page(std::string("Invoice ") + name), "text/html", 0});
    }
    std::string profile = (dir_ / "firefox").string();
    fs::create_directories(profile);
    auto firefox = [&](std::vector<std::string> extra, std::optional<std::string> shows) {
        std::vector<std::string> argv = {"firefox-esr", "--profile", profile};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (shows) {
            start_showing(argv, *shows);
        } else {
            start(argv);
        }
    };
    ASSERT_NO_FATAL_FAILURE(firefox({server.base() + "/four"}, "Invoice four"));
    // Until its accessibility tree answers in time, the ordinary window too
    // is private for a sample: what counts is the answer it settles on.
    std::optional<ForegroundSample> sample = ordinary_sample("Invoice four");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->program, "firefox-esr");
    EXPECT_FALSE(sample->is_private) << "the ordinary window stayed private";
    EXPECT_TRUE(sample->title.starts_with("Invoice four")) << sample->title;

    firefox({"--private-window", server.base() + "/five"}, {});
    sample = private_sample("Invoice five");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->title, "");
    EXPECT_EQ(sample->location, std::nullopt);

    sample = ordinary_sample("Invoice four");
    ASSERT_TRUE(sample);
    EXPECT_FALSE(sample->is_private) << "the ordinary window beside the private one stayed private";
    EXPECT_TRUE(sample->title.starts_with("Invoice four")) << sample->title;
}

TEST_F(AtspiDesktop, ThunarGivesTheFolderItShows) {
    fs::path folder = dir_ / "Clients" / "Acme Co";
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(start_showing({"thunar", folder.string()}, "Acme Co"));
    std::optional<ForegroundSample> sample = front_sample("Acme Co", folder.string());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->program, "thunar");
    EXPECT_EQ(sample->location, folder.string()) << sample->title;

    // The user starts typing another path in the location field and has not
    // pressed Enter: the window still shows Acme Co, and the half-typed path
    // is no folder of it.
    fs::create_directories(dir_ / "Clients" / "Beta Labs");
    std::optional<WindowId> window = desktop_->foreground_window();
    ASSERT_TRUE(window);
    const std::string id = std::to_string(*window);
    ASSERT_TRUE(run({"xdotool", "windowfocus", "--sync", id}));
    ASSERT_TRUE(run({"xdotool", "key", "--clearmodifiers", "ctrl+l"}));
    const std::string typed = (dir_ / "Clients" / "Be").string();
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", typed}));
    // Once the field holds the typed text, the sample has no folder.
    bool typed_in_field = eventually(
        [&] {
            std::optional<std::u16string> field = automation_->first_value(*window, kEditableField);
            if (!field || !field->starts_with(utf8_to_utf16(typed))) return false;
            sample = fresh_sample();
            return true;
        },
        20s);
    ASSERT_TRUE(typed_in_field) << "the typed path never reached the location field";
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->title, "Acme Co - Thunar");
    EXPECT_EQ(sample->location, std::nullopt);
}

}  // namespace
}  // namespace tidemark
