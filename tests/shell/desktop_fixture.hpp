// Runs the real program on a virtual display of its own and looks at its
// windows from outside, as a user would see them. Each fixture starts its
// own Xvfb (which picks a free display), works in its own temporary folder
// and ends every process it started.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidemark::testing {

class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    const std::string& name() const { return name_; }

    enum class Shown { Missing, Hidden, Visible };
    // The state of the top-level window with this title owned by process
    // `pid` or one of its descendants (the program's window has a process of
    // its own).
    Shown window(pid_t pid, const std::string& title);
    // Asks that window to close, as the title bar's close button does.
    bool close_window(pid_t pid, const std::string& title);
    // The sides of the pictures in that window's own icon (_NET_WM_ICON),
    // in the order the window lists them.
    std::vector<uint32_t> icon_sizes(pid_t pid, const std::string& title);

  private:
    std::optional<xcb_window_t> find(pid_t pid, const std::string& title);
    xcb_atom_t atom(const char* name);

    pid_t server_ = -1;
    std::string name_;
    xcb_connection_t* conn_ = nullptr;
};

// The startup notification messages sent on a display (to its root window,
// in pieces of 20 bytes, as launchers and programs send them), from the
// moment the object is made.
class StartupMessages {
  public:
    explicit StartupMessages(const std::string& display);
    ~StartupMessages();
    // Every whole message received so far.
    const std::vector<std::string>& read();

  private:
    xcb_connection_t* conn_ = nullptr;
    xcb_atom_t begin_ = 0, more_ = 0;
    std::map<xcb_window_t, std::string> partial_;
    std::vector<std::string> done_;
};

// One run of build/bin/tidemark with its own environment; `run_as` words
// (say, setpriv and its options) go before the program.
class Program {
  public:
    Program(const std::filesystem::path& home, const std::string& display,
            std::vector<std::string> args = {}, std::map<std::string, std::string> extra_env = {},
            std::vector<std::string> run_as = {});
    ~Program();
    pid_t pid() const { return pid_; }
    // The exit code, or nothing when it still runs after `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    void signal(int sig);
    std::string stderr_text() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path err_file_;
};

// The descendants of `root` whose process name is `name`.
std::vector<pid_t> descendants_named(pid_t root, const std::string& name);

// Polls `check` every 100 ms until it holds or `limit` passes.
template <typename F>
bool eventually(F check, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        struct timespec ts {
            0, 100'000'000
        };
        nanosleep(&ts, nullptr);
    }
    return check();
}

// A fresh temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tidemark::testing
