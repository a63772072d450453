// The running program's desktop side: the start-up work and what it builds.
//
// `ShellApp::start` runs once on the user-interface thread after the
// QApplication exists: it finds and creates the data folder, claims the one
// running copy, builds the window, its page and the tray, and decides
// whether the window is shown. The object it returns owns all of that for
// the rest of the program's life. Tray choices and the end of the program
// reach the engine from here. User-interface thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "commands/clock.hpp"

class QWebEngineProfile;

namespace tidemark {
class BackgroundLoops;
class Engine;
enum class PauseLength;
}  // namespace tidemark

namespace tidemark::shell {

class MainWindow;
class Notifications;
class SingleInstance;
class Tray;

// True when one of the arguments is exactly "--hidden", byte for byte.
bool has_hidden_flag(int argc, char** argv);

class ShellApp final : public QObject {
    Q_OBJECT
public:
    ~ShellApp() override;

    // The started program; null when another copy already runs (it has been
    // asked to show its window); or the sentence saying why the start failed.
    static std::expected<std::unique_ptr<ShellApp>, std::string> start(bool hidden);

private:
    ShellApp() = default;
    void on_tray_choice(std::string_view id);
    // True when the window may stay hidden: consent given, no sign-in needed.
    bool may_start_hidden();
    void pause(PauseLength length);

    std::filesystem::path data_folder_;
    std::shared_ptr<Engine> engine_;
    CommandClock clock_;
    std::unique_ptr<SingleInstance> instance_;
    QWebEngineProfile* profile_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<Notifications> notifications_;
    // Last, so the loops end before the tray and notifier they use go.
    std::unique_ptr<BackgroundLoops> loops_;
};

}  // namespace tidemark::shell
