// The window, seen from the background process: a process of its own,
// started when the window is wanted and ended once the window has been
// hidden for a while, so that a hidden program holds no web engine.
//
// The window process comes in through the single-instance socket and is
// taken only when it is the child this host started. The page's calls it
// carries are run on the command lanes; each answer goes back to the window
// process that asked, and is dropped when that one has gone. A window that
// crashes takes nothing else with it: the next `show` starts a new one.
//
// The web engine's start is most of the time a window takes to open, so
// `prepare` starts it while the user is still on the way to "Open" (the
// tray menu is open); a window so started and never shown ends after the
// same keep time as a hidden one.
//
// User-interface thread only. `end` (also run by the destructor) tells the
// window to end, waits for it within the limit, and stops the lanes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "shell/command_lanes.hpp"

class QProcess;

namespace tidemark::shell {

class MessageSocket;
struct ReplyGate;

class WindowHost final : public QObject {
    Q_OBJECT
  public:
    // `program` is the window's executable; it is given `socket_path`.
    WindowHost(QString program, QString socket_path, std::shared_ptr<CommandRunner> runner,
               std::chrono::milliseconds keep_hidden, QObject* parent = nullptr);
    ~WindowHost() override;

    // Shows the window, starting its process when none runs.
    void show();
    // Starts the window's process hidden, when none runs.
    void prepare();
    // A window process said hello on `link`; taken over or closed.
    void adopt(MessageSocket* link);
    // True when every command worker ended within the limit.
    bool end(std::chrono::milliseconds limit);
    // Has the page read the program's status again (a pause or resume given
    // elsewhere); nothing when no window runs.
    void tell_status_changed();

  signals:
    // A command of the page that pauses or resumes (or starts) tracking was answered.
    void status_changed();

  private:
    void start_process();
    void on_message(const nlohmann::json& message);
    void on_finished();
    void retire();

    QString program_;
    QString socket_path_;
    CommandLanes lanes_;
    std::shared_ptr<ReplyGate> gate_;
    QProcess* process_ = nullptr;
    MessageSocket* link_ = nullptr;
    // Counts window processes, so an answer finds the one that asked.
    uint64_t generation_ = 0;
    bool want_show_ = false;
    // Asked to end after being hidden; a show waits until it has.
    bool retiring_ = false;
    QTimer keep_;
};

// How long a hidden window's process is kept: TIDEMARK_WINDOW_KEEP_SECS when
// it is a whole number of seconds, else a minute.
std::chrono::milliseconds window_keep_time();

}  // namespace tidemark::shell
