#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shell/desktop_fixture.hpp"

using namespace tidemark::testing;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Marrowfen Tidemark";
const std::string kWindowProgram = "tidemark-window";
using Shown = VirtualDisplay::Shown;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace

// Started from its desktop entry by a launcher that shows a busy pointer,
// the program tells the launcher once its window is up, though the window
// is shown by its other process; so does a second start, which only brings
// the running copy's window forward.
TEST(Shell, TheLauncherHearsWhenTheWindowIsUp) {
    TempDir home;
    VirtualDisplay display;
    StartupMessages messages(display.name());
    auto removed = [&](const std::string& id) {
        return eventually(
            [&] {
                for (const std::string& m : messages.read()) {
                    if (m == "remove: ID=" + id) return true;
                }
                return false;
            },
            10s);
    };
    Program first(home.path(), display.name(), {},
                  {{"DESKTOP_STARTUP_ID", "launcher-42_TIME1234"}});
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << first.stderr_text();
    EXPECT_TRUE(removed("launcher-42_TIME1234"));
    // Docks and task switchers on large screens ask for the largest size.
    EXPECT_EQ(display.icon_sizes(first.pid(), kTitle),
              (std::vector<uint32_t>{16, 24, 32, 48, 64, 128, 256}));

    Program second(home.path(), display.name(), {},
                   {{"DESKTOP_STARTUP_ID", "launcher-42_TIME5678"}});
    EXPECT_EQ(second.wait_exit(20s), 0);
    EXPECT_TRUE(removed("launcher-42_TIME5678"));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0);
}

// A normal start, as from a terminal, prints nothing: the window drawn in
// software, its page loaded, then an orderly end. Real errors still print
// (AFailedStartSaysWhyInOneLine).
TEST(Shell, ANormalStartPrintsNothing) {
    TempDir home;
    VirtualDisplay display;
    Program first(home.path(), display.name(), {}, {{"QT_LOGGING_RULES", ""}});
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << first.stderr_text();
    // The page's own process runs once the web engine has set up its
    // drawing, which is when the framework would speak.
    ASSERT_TRUE(eventually(
        [&] {
            for (pid_t window : descendants_named(first.pid(), kWindowProgram)) {
                if (!descendants_named(window, "QtWebEngineProc").empty()) return true;
            }
            return false;
        },
        30s));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0);
    EXPECT_EQ(first.stderr_text(), "");
}

// A first start shows the window; closing it only hides it; a second start
// brings the running copy's window back and ends at once with 0.
TEST(Shell, WindowLivesInTheTrayAndOneCopyRuns) {
    TempDir home;
    VirtualDisplay display;
    Program first(home.path(), display.name(), {"--hidden"});
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << "a start without consent shows the window even with --hidden\n"
        << first.stderr_text();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "data" / "com.marrowfen.tidemark" /
                                                 "tidemark.db"));

    ASSERT_TRUE(display.close_window(first.pid(), kTitle));
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Hidden; }, 10s));
    EXPECT_FALSE(first.wait_exit(500ms)) << "closing the window must not end the program";

    Program second(home.path(), display.name());
    EXPECT_EQ(second.wait_exit(20s), 0);
    EXPECT_EQ(display.window(second.pid(), kTitle), Shown::Missing);
    EXPECT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 10s));

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0) << "a termination signal ends the program in order";
}

// A copy that died without ending in order leaves its lock and socket
// behind; the next start must take them over, not wait on a dead copy.
TEST(Shell, AStartAfterACrashRuns) {
    TempDir home;
    VirtualDisplay display;
    Program crashed(home.path(), display.name());
    ASSERT_TRUE(
        eventually([&] { return display.window(crashed.pid(), kTitle) == Shown::Visible; }, 30s));
    crashed.signal(SIGKILL);
    ASSERT_TRUE(crashed.wait_exit(10s));

    Program next(home.path(), display.name());
    EXPECT_TRUE(
        eventually([&] { return display.window(next.pid(), kTitle) == Shown::Visible; }, 30s))
        << next.stderr_text();
    EXPECT_FALSE(next.wait_exit(0ms));
}

// Whatever stops the start, it ends with 101 and one line on stderr, and
// no window is shown.
TEST(Shell, AFailedStartSaysWhyInOneLine) {
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& data);
        const char* says;
    };
    for (const Case& c : {
             Case{"the data folder's parent is a file",
                  [](const std::filesystem::path& data) { std::ofstream(data) << "not a folder"; },
                  "could not be created"},
             Case{"the database is a folder",
                  [](const std::filesystem::path& data) {
                      std::filesystem::create_directories(data / "com.marrowfen.tidemark" /
                                                          "tidemark.db");
                  },
                  "could not open its database"},
         }) {
        TempDir home;
        VirtualDisplay display;
        c.prepare(home.path() / "data");
        Program run(home.path(), display.name());
        EXPECT_EQ(run.wait_exit(30s), 101) << c.what;
        const auto lines = lines_of(run.stderr_text());
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << run.stderr_text();
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(display.window(run.pid(), kTitle), Shown::Missing);
    }
}

// The window has a process of its own: hidden for a while it ends, and the
// program goes on without it; a crash of it takes nothing else along. Each
// time, a later start brings a new window.
TEST(Shell, TheWindowsProcessEndsWhenHiddenAndComesBack) {
    TempDir home;
    VirtualDisplay display;
    Program first(home.path(), display.name(), {}, {{"TIDEMARK_WINDOW_KEEP_SECS", "1"}});
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << first.stderr_text();
    ASSERT_EQ(descendants_named(first.pid(), kWindowProgram).size(), 1u);

    ASSERT_TRUE(display.close_window(first.pid(), kTitle));
    EXPECT_TRUE(
        eventually([&] { return descendants_named(first.pid(), kWindowProgram).empty(); }, 20s))
        << "a hidden window's process ends";
    EXPECT_EQ(display.window(first.pid(), kTitle), Shown::Missing);
    EXPECT_FALSE(first.wait_exit(0ms)) << "the program goes on without its window";

    for (const char* how : {"after it ended", "after it crashed"}) {
        Program again(home.path(), display.name());
        EXPECT_EQ(again.wait_exit(20s), 0) << how;
        ASSERT_TRUE(
            eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
            << how << "\n"
            << first.stderr_text();
        const auto windows = descendants_named(first.pid(), kWindowProgram);
        ASSERT_EQ(windows.size(), 1u) << how;
        ::kill(windows[0], SIGKILL);
        ASSERT_TRUE(eventually(
            [&] { return descendants_named(first.pid(), kWindowProgram).empty(); }, 10s));
        EXPECT_FALSE(first.wait_exit(500ms)) << "a crashed window leaves the program running";
    }
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0);
}

// Another local user who makes the program's socket folder first in a
// shared runtime folder cannot stop it: the program starts, and a later start
// still finds it. Needs root, to act as two users.
TEST(Shell, AnotherUsersFolderCannotStopTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: acting as two users needs root";
    ASSERT_EQ(::access("/usr/bin/setpriv", X_OK), 0) << "setpriv is not installed (util-linux)";
    const auto as = [](int uid) {
        const std::string id = std::to_string(uid);
        return std::vector<std::string>{"setpriv", "--reuid=" + id, "--regid=" + id,
                                        "--clear-groups", "--"};
    };
    TempDir shared;
    ::chmod(shared.path().c_str(), 01777);
    const auto squatted = shared.path() / "com.marrowfen.tidemark";
    auto mkdir_as_other = as(65533);
    mkdir_as_other.insert(mkdir_as_other.end(), {"mkdir", "-m", "0777", squatted.string()});
    std::string command;
    for (const auto& w : mkdir_as_other) command += "'" + w + "' ";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(squatted.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 65533u);

    TempDir home;
    std::filesystem::create_directories(home.path() / "runtime");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    VirtualDisplay display;
    const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", shared.path().string()},
                                                 {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox"}};
    Program first(home.path(), display.name(), {}, env, as(65534));
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << first.stderr_text();
    ASSERT_TRUE(display.close_window(first.pid(), kTitle));
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Hidden; }, 10s));

    Program second(home.path(), display.name(), {}, env, as(65534));
    EXPECT_EQ(second.wait_exit(20s), 0) << second.stderr_text();
    EXPECT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 10s));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0);
}
