#include "shell/look_follower.hpp"

namespace tidemark::shell {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

LookFollower::LookFollower(Apply apply, StartWatcher start)
    : apply_(std::move(apply)), timer_(new QTimer(this)), throttle_(kLookChangeGap, false) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &LookFollower::run);
    watcher_ = start([this](const DesktopLook& look) { offer(look.dark); });
}

LookFollower::~LookFollower() { watcher_.reset(); }

void LookFollower::apply_current(std::chrono::milliseconds limit) {
    watcher_->wait_settled(limit);
    const bool dark = watcher_->current().dark;
    {
        std::lock_guard lock(mutex_);
        throttle_.mark_applied(dark, Clock::now());
    }
    apply_(dark);
}

void LookFollower::offer(bool dark) {
    std::lock_guard lock(mutex_);
    throttle_.offer(dark);
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(this, &LookFollower::run, Qt::QueuedConnection);
}

void LookFollower::run() {
    std::optional<bool> dark;
    std::optional<Clock::time_point> due;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        queued_ = false;
        dark = throttle_.take(now);
        if (!dark) due = throttle_.due();
    }
    if (dark) {
        apply_(*dark);
    } else if (due) {
        timer_->start(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
    }
}

}  // namespace tidemark::shell
