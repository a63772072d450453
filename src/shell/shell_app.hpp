// The running program's desktop side: the start-up work and what it builds.
//
// `ShellApp::claim` finds and creates the data folder and claims the one
// running copy, before the QApplication exists, so that a later start ends
// at once. `ShellApp::start` runs once on the user-interface thread after the
// QApplication exists: it builds the engine, its loops and the tray, and decides
// whether the window is shown. The window lives in a process of its own,
// started when it is wanted (see window_host.hpp), so this process holds no
// web engine. The object it returns owns all of that for the rest of the
// program's life. Tray choices and the end of the program reach the engine
// from here. User-interface thread only.
//
// Going, it ends the window's process and the command workers (each within
// a bound) before the loops, the tray and the engine go (see `end`).
#pragma once

#include <QObject>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/clock.hpp"

namespace tidemark {
class BackgroundLoops;
class Engine;
enum class PauseLength;
}  // namespace tidemark

namespace tidemark::shell {

class LookFollower;
class Notifications;
class SingleInstance;
class Tray;
class WindowHost;

// True when one of the arguments is exactly "--hidden", byte for byte.
bool has_hidden_flag(int argc, char** argv);

class ShellApp final : public QObject {
    Q_OBJECT
  public:
    ~ShellApp() override;

    // The claim of this copy over its data folder, made before the
    // QApplication exists; null when another copy already runs (it has been
    // asked to show its window); or the sentence saying why not.
    static std::expected<std::unique_ptr<SingleInstance>, std::string> claim();

    // The started program over `claim`, or the sentence saying why the start
    // failed.
    static std::expected<std::unique_ptr<ShellApp>, std::string> start(
        std::unique_ptr<SingleInstance> claim, bool hidden);

    // Ends the window's process and the command workers, waiting a few
    // seconds at most. False when a command (one waiting for the network)
    // was left running: the process must then end without running the
    // destructors of what that command may still use. Also run on destruction.
    bool end();

  private:
    ShellApp() = default;
    void on_tray_choice(std::string_view id);
    // True when the window may stay hidden: consent given, no sign-in needed.
    bool may_start_hidden();
    void pause(PauseLength length);
    // Shows the engine's pause state in the tray at once, not at the next
    // tick; `tell_window` also has the page read its status again.
    void show_status(bool tell_window);

    std::filesystem::path data_folder_;
    std::shared_ptr<Engine> engine_;
    CommandClock clock_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<WindowHost> window_;
    std::unique_ptr<Tray> tray_;
    // Before the tray goes, its look stops.
    std::unique_ptr<LookFollower> tray_look_;
    std::unique_ptr<Notifications> notifications_;
    // Last, so the loops end before the tray and notifier they use go.
    std::unique_ptr<BackgroundLoops> loops_;
};

}  // namespace tidemark::shell
