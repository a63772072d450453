// Keeps a part of the user interface (the window's page, the tray's menu)
// in the desktop's scheme: starts a watcher of the desktop's look, and
// hands its dark preference to this object's thread, absorbing a storm: the
// latest preference is applied at most once every kLookChangeGap, and only
// when it differs from the one applied. However fast the desktop (or
// whoever speaks for it) announces changes, at most one call is queued to
// this thread at a time.
//
// Lives on the user-interface thread; `offer` may be called from any.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "base/latest_throttle.hpp"
#include "platform/desktop_look.hpp"

namespace tidemark::shell {

class LookFollower final : public QObject {
    Q_OBJECT
  public:
    using Apply = std::function<void(bool dark)>;
    using Changed = std::function<void(const DesktopLook&)>;
    using StartWatcher = std::function<std::unique_ptr<DesktopLookWatcher>(Changed)>;

    // `apply` runs on this object's thread. `start` makes the watcher (the
    // desktop's by default; tests give their own).
    explicit LookFollower(Apply apply, StartWatcher start = watch_desktop_look);
    // The watcher's thread ends before this object does.
    ~LookFollower() override;

    // Waits up to `limit` for the desktop's services' first answer and
    // applies the look as it is then, at once.
    void apply_current(std::chrono::milliseconds limit);

    // Notes `dark` as the latest preference; from any thread.
    void offer(bool dark);

  private:
    void run();

    Apply apply_;
    QTimer* timer_;
    std::mutex mutex_;
    LatestThrottle<bool> throttle_;
    bool queued_ = false;  // a run is queued to this object's thread
    std::unique_ptr<DesktopLookWatcher> watcher_;
};

}  // namespace tidemark::shell
