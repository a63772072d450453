#include <signal.h>

#include <fstream>

#include <gtest/gtest.h>

#include "shell/desktop_fixture.hpp"

using namespace tidemark::testing;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Marrowfen Tidemark";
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

// A first start shows the window; closing it only hides it; a second start
// brings the running copy's window back and ends at once with 0.
TEST(Shell, WindowLivesInTheTrayAndOneCopyRuns) {
    TempDir home;
    VirtualDisplay display;
    Program first(home.path(), display.name(), {"--hidden"});
    ASSERT_TRUE(eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << "a start without consent shows the window even with --hidden\n" << first.stderr_text();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "data" / "com.marrowfen.tidemark" /
                                                 "tidemark.db"));

    ASSERT_TRUE(display.close_window(first.pid(), kTitle));
    ASSERT_TRUE(eventually([&] { return display.window(first.pid(), kTitle) == Shown::Hidden; }, 10s));
    EXPECT_FALSE(first.wait_exit(500ms)) << "closing the window must not end the program";

    Program second(home.path(), display.name());
    EXPECT_EQ(second.wait_exit(20s), 0);
    EXPECT_EQ(display.window(second.pid(), kTitle), Shown::Missing);
    EXPECT_TRUE(eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 10s));

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0) << "a termination signal ends the program in order";
}

// A copy that died without ending in order leaves its lock and socket
// behind; the next start must take them over, not wait on a dead copy.
TEST(Shell, AStartAfterACrashRuns) {
    TempDir home;
    VirtualDisplay display;
    Program crashed(home.path(), display.name());
    ASSERT_TRUE(eventually([&] { return display.window(crashed.pid(), kTitle) == Shown::Visible; }, 30s));
    crashed.signal(SIGKILL);
    ASSERT_TRUE(crashed.wait_exit(10s));

    Program next(home.path(), display.name());
    EXPECT_TRUE(eventually([&] { return display.window(next.pid(), kTitle) == Shown::Visible; }, 30s))
        << next.stderr_text();
    EXPECT_FALSE(next.wait_exit(0ms));
}

// Whatever stops the start, it ends with 101 and one line on stderr, and
// no window is shown.
TEST(Shell, AFailedStartSaysWhyInOneLine) {
    struct Case { const char* what; void (*prepare)(const std::filesystem::path& data); const char* says; };
    for (const Case& c : {
             Case{"the data folder's parent is a file",
                  [](const std::filesystem::path& data) { std::ofstream(data) << "not a folder"; },
                  "could not be created"},
             Case{"the database is a folder",
                  [](const std::filesystem::path& data) {
                      std::filesystem::create_directories(data / "com.marrowfen.tidemark" / "tidemark.db");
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
