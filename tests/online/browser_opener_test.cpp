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

TEST(BrowserOpener, StartsTheProgramWithTheAddressAsOneArgumentAndReapsIt) {
    TempDir dir;
    // Words, quotes and shell syntax stay inside the one argument.
    const fs::path target = dir.path / "a b;$(echo x)'&\"";
    setenv("TIDEMARK_BROWSER", "touch", 1);
    BrowserOpener open = browser_opener_from_environment();
    unsetenv("TIDEMARK_BROWSER");
    ASSERT_TRUE(open(target.string()).has_value());
    EXPECT_TRUE(eventually([&] { return fs::exists(target); }));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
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
