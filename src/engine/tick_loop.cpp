#include "engine/tick_loop.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "base/time.hpp"

namespace tidemark {

namespace {

// Runs one step of a loop. Steps report failures as values and those are
// ignored by the caller; anything thrown is dropped here too, so a failed
// step never takes the loop down with it.
template <typename F>
void run_step(F&& step) noexcept {
    try {
        std::forward<F>(step)();
    } catch (...) {
    }
}

}  // namespace

std::string welcome_back_body(int64_t away_secs) {
    return "You were away " + std::to_string(floor_div(away_secs, 60)) +
           " minutes. Open Tidemark if you want to say what it was.";
}

bool SingleJobWorker::offer(std::function<void()> job) {
    bool idle = false;
    if (!busy_->compare_exchange_strong(idle, true)) return false;
    try {
        std::thread([busy = busy_, job = std::move(job)] {
            run_step(job);
            busy->store(false);
        }).detach();
    } catch (const std::system_error&) {
        busy_->store(false);
        return false;
    }
    return true;
}

bool SingleJobWorker::busy() const { return busy_->load(); }

TickLoop::TickLoop(TickParts parts) : parts_(std::move(parts)) {}

int64_t TickLoop::offset_at(int64_t now) { return parts_.zone.utc_offset(now); }

void TickLoop::tick() {
    const int64_t now = parts_.now();
    if (ticks_ % kTicksPerMinuteStep == 0) {
        run_step([&] { start_resend_pass(now); });
        run_step([&] { scan_for_icons(); });
    }
    run_step([&] { hand_on_icon_requests(); });
    run_step([&] { observe_foreground(now); });
    run_step([&] { update_tray(now); });
    run_step([&] { remind(now); });
    run_step([&] { welcome_back(now); });
    ++ticks_;
}

void TickLoop::run(const Sleeper& sleep) {
    do {
        tick();
    } while (sleep(kTickPeriod));
}

void TickLoop::start_resend_pass(int64_t now) {
    const int64_t offset = offset_at(now);
    resend_.offer([resend = parts_.resend_waiting_days, now, offset] { resend(now, offset); });
}

void TickLoop::scan_for_icons() {
    run_step(parts_.scan_windows);
    run_step(parts_.queue_missing_icons);
}

void TickLoop::hand_on_icon_requests() {
    std::vector<IconRequest> requests = parts_.icons.take_icon_requests();
    if (!requests.empty()) parts_.process_icon_requests(std::move(requests));
}

void TickLoop::observe_foreground(int64_t now) {
    std::optional<ForegroundSample> sample = parts_.sample(now);
    if (!sample) {
        (void)parts_.engine.close_open_session(now);
        return;
    }
    const std::optional<int64_t> hint = hint_for(*sample, now);
    (void)parts_.engine.observe(*sample, hint);
}

std::optional<int64_t> TickLoop::hint_for(const ForegroundSample& sample, int64_t now) {
    const std::optional<std::filesystem::path> folder = hints_folder(parts_.getenv);
    if (!folder) return std::nullopt;
    auto clients = parts_.engine.hint_clients();
    if (!clients) return std::nullopt;
    return parts_.find_hint(*folder, sample.program, sample.title, *clients, now);
}

void TickLoop::update_tray(int64_t now) {
    const int64_t midnight = local_day_start(now, offset_at(now));
    auto status = parts_.engine.status(now, midnight);
    // Without a status the tray keeps what it showed last.
    if (!status) return;
    parts_.tray.apply(tray_update_for(*status, parts_.engine.live_status_line()));
}

void TickLoop::remind(int64_t now) {
    auto due = parts_.engine.reminder_due(now, offset_at(now));
    if (due && *due)
        parts_.notifier.notify(std::string(kReminderTitle), std::string(kReminderBody));
}

void TickLoop::welcome_back(int64_t now) {
    auto away = parts_.engine.check_welcome_back(now, offset_at(now));
    if (!away || !*away) return;
    int64_t away_secs = 0;
    if (__builtin_sub_overflow((*away)->to, (*away)->from, &away_secs)) return;
    parts_.notifier.notify(std::string(kWelcomeBackTitle), welcome_back_body(away_secs));
}

void run_live_loop(const std::function<int64_t()>& now, const TimeZone& zone, const Sleeper& sleep,
                   const std::function<void(int64_t now, int64_t offset)>& publish_live) {
    do {
        run_step([&] {
            const int64_t t = now();
            publish_live(t, zone.utc_offset(t));
        });
    } while (sleep(kTickPeriod));
}

}  // namespace tidemark
