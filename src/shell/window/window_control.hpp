// The small-window switch for the program's Qt window.
//
// The commands call enter_mini / exit_mini on their own thread; the window
// belongs to the user-interface thread, so each call is handed to that
// thread and waited for. Called on the user-interface thread itself, it
// runs at once. The saved normal geometry lives here, one per process.
//
// attach() on the user-interface thread, before any command can run. Once
// the window is destroyed both calls answer "No window". A call from another
// thread waits for the event loop; one the loop never runs because the
// program is ending answers "No window" too.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "commands/mini_window.hpp"

namespace tidemark::shell {

class ShellWindowControl final : public WindowControl {
  public:
    void attach(QWidget* window) { window_ = window; }

    std::expected<void, std::string> enter_mini() override;
    std::expected<void, std::string> exit_mini() override;

    // Hands the window to the window manager's own move under the pointer,
    // as a press on a title bar would (EWMH's _NET_WM_MOVERESIZE, sent to
    // the root window by Qt), so it snaps and stays on screen as the
    // desktop's windows do. For a press still held; user-interface thread
    // only. Nothing happens without a window or such a window manager.
    void start_move();

  private:
    using Switch = std::expected<void, std::string> (*)(WindowOps*, SavedWindowState&);
    // Runs `form` over the window on the user-interface thread; `small` when
    // it makes the window small.
    std::expected<void, std::string> switch_form(Switch form, bool small);
    // Places the small window again from the frame the window manager gives
    // it once shown, until it stays in its corner (a second or so at most).
    void settle_in_corner();

    // Read and changed on the user-interface thread only.
    QPointer<QWidget> window_;
    QPointer<QTimer> settling_;
    SavedWindowState saved_;
};

}  // namespace tidemark::shell
