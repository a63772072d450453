// Where the program keeps its sockets when the desktop gives it no runtime
// folder and its data folder is too deep for a socket's address: a short
// folder in /tmp that no other account can take from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shell/desktop_fixture.hpp"

using namespace tidemark::testing;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Marrowfen Tidemark";
using Shown = VirtualDisplay::Shown;

// The words that run a program with `tmp` as its /tmp (in a mount
// namespace of its own, as the root of a user namespace of its own, so
// that no rights are needed), leaving the computer's /tmp alone.
std::vector<std::string> with_own_tmp(const std::filesystem::path& tmp) {
    return {"unshare",
            "--user",
            "--map-root-user",
            "--mount",
            "--propagation",
            "private",
            "--",
            "sh",
            "-c",
            "mount --bind \"$0\" /tmp && exec \"$@\"",
            tmp.string()};
}

}  // namespace

// Another account that makes a link at the socket folder's fixed name in
// /tmp before the program starts stops nothing: the program starts, its
// socket lives in a folder of a new name that is its own, nothing is made
// through the link, and a later start finds the running copy there.
TEST(Shell, ALinkAtTheFixedSocketFolderCannotStopTheStart) {
    TempDir home;
    TempDir tmp;
    TempDir theirs;
    // As the program sees itself: the root of its own user namespace.
    const auto fixed = tmp.path() / "com.marrowfen.tidemark-0";
    std::filesystem::create_directory_symlink(theirs.path(), fixed);
    const auto data_home = home.path() / std::string(90, 'd');
    VirtualDisplay display;
    const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", ""},
                                                 {"XDG_DATA_HOME", data_home.string()},
                                                 {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox"}};
    Program first(home.path(), display.name(), {}, env, with_own_tmp(tmp.path()));
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 30s))
        << first.stderr_text();

    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        if (entry.path().filename().string().starts_with("com.marrowfen.tidemark-0-"))
            folders.push_back(entry.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::lstat(folders[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    bool socket_inside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folders[0])) {
        socket_inside = socket_inside || entry.is_socket();
    }
    EXPECT_TRUE(socket_inside) << folders[0];
    EXPECT_TRUE(std::filesystem::is_symlink(fixed));
    EXPECT_TRUE(std::filesystem::is_empty(theirs.path()));

    ASSERT_TRUE(display.close_window(first.pid(), kTitle));
    ASSERT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Hidden; }, 10s));
    Program second(home.path(), display.name(), {}, env, with_own_tmp(tmp.path()));
    EXPECT_EQ(second.wait_exit(20s), 0) << second.stderr_text();
    EXPECT_TRUE(
        eventually([&] { return display.window(first.pid(), kTitle) == Shown::Visible; }, 10s));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(20s), 0);
}
