#include "online/browser_opener.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/script_program.hpp"

using namespace tidemark;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path =
        fs::temp_directory_path() / ("tidemark-opener-" + std::to_string(std::random_device{}()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Waits (a bounded while) for something the started program does.
template <typename Done>
bool eventually(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Children of this process that have ended and not been reaped.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == getpid() && state == 'Z') ++zombies;
    }
    return zombies;
}

}  // namespace

// The start address carries the sign-in's state: no program is given it as
// an argument (every account can read those), only the address of a page
// in the user's private folder that forwards to it, which another account
// cannot read.
TEST(BrowserOpener, TheBrowserGetsAPrivatePageThatForwardsNotTheAddress) {
    TempDir dir;
    // Words, quotes and shell syntax stay inside the one argument.
    const fs::path folder = dir.path / "da ta;$(echo x)'&\"";
    const fs::path recorded = dir.path / "arguments";
    const fs::path browser = tidemark::testing::write_script_program(
        dir.path / "browser", "printf '%s\\n' \"$@\" > '" + recorded.string() + ".part' && mv '" +
                                  recorded.string() + ".part' '" + recorded.string() + "'");
    setenv("TIDEMARK_BROWSER", browser.c_str(), 1);
    BrowserOpener open = browser_opener_from_environment(folder);
    unsetenv("TIDEMARK_BROWSER");
    const std::string address =
        "https://sso.example/start?state=s3cret&return=http%3A%2F%2F127.0.0.1%3A9%2Fsso&q=<\"'>";
    ASSERT_TRUE(open(address).has_value());
    ASSERT_TRUE(eventually([&] { return fs::exists(recorded); }));

    std::ifstream in(recorded);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_TRUE(arguments[0].starts_with("file:///")) << arguments[0];
    EXPECT_EQ(arguments[0].find("s3cret"), std::string::npos);

    const fs::path page = folder / "sign-in.html";
    std::ifstream page_in(page);
    const std::string html{std::istreambuf_iterator<char>(page_in), {}};
    EXPECT_NE(html.find("<meta http-equiv=refresh content=\"0; url=https://sso.example/"
                        "start?state=s3cret&amp;return=http%3A%2F%2F127.0.0.1%3A9%2Fsso&amp;q=&lt;"
                        "&quot;&#39;&gt;\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("location.replace(\"https://sso.example/start?state=s3cret&return="
                        "http%3A%2F%2F127.0.0.1%3A9%2Fsso&q=\\u003c\\\"'>\")"),
              std::string::npos)
        << html;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(page).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_NE(geteuid(), 65534u) << "the test needs an account other than nobody";
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups -- cat '" +
                                  page.string() + "' >/dev/null 2>&1";
    const fs::path control = dir.path / "readable";
    {
        std::ofstream(control) << "x";
        fs::permissions(dir.path, fs::perms::all);
        fs::permissions(control, fs::perms::owner_all | fs::perms::others_read);
    }
    // The second account can run and read what is open to it, not the page.
    EXPECT_EQ(std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups -- cat '" +
                           control.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_NE(std::system(as_nobody.c_str()), 0);
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}

TEST(BrowserOpener, AProgramThatCannotStartIsReported) {
    auto opened = open_with_program("/nonexistent/tidemark-browser", "http://127.0.0.1/");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "No such file or directory");
}

// The desktop's opener says by its exit status that it found no browser or
// no handler; one that keeps running has started the browser.
TEST(BrowserOpener, AnOpenerThatEndsWithAFailureStatusIsAFailure) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string body;
        std::string failure;  // empty: opened
    };
    const std::string stop = (dir.path / "stop").string();
    const Case cases[] = {
        {"hands over and ends", "exit 0", ""},
        {"no handler", "exit 3", "ended with status 3"},
        {"no browser", "exit 4", "ended with status 4"},
        {"ended by a signal", "kill -TERM $$", "was ended by signal 15"},
        {"keeps running", "while [ ! -e '" + stop + "' ]; do sleep 0.05; done; rm '" + stop + "'",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = tidemark::testing::write_script_program(dir.path / "opener", c.body);
        auto opened = open_with_program(program.string(), "https://example.invalid/");
        if (c.failure.empty()) {
            EXPECT_TRUE(opened.has_value()) << opened.error();
        } else {
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error(), program.string() + " " + c.failure);
        }
    }
    std::ofstream(stop) << "";
    EXPECT_TRUE(eventually([&] { return !fs::exists(stop); })) << "the running opener ends";
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}
