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
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "data" / "com.marrowfen.tidemark"));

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

TEST(Shell, StartFailsWhenTheDataFolderCannotBeMade) {
    TempDir home;
    VirtualDisplay display;
    std::ofstream(home.path() / "data") << "a file where the data folder should go";
    Program run(home.path(), display.name());
    EXPECT_EQ(run.wait_exit(30s), 101);
    const auto lines = lines_of(run.stderr_text());
    ASSERT_EQ(lines.size(), 1u) << run.stderr_text();
    EXPECT_NE(lines[0].find("could not start"), std::string::npos) << lines[0];
    EXPECT_EQ(display.window(run.pid(), kTitle), Shown::Missing);
}
