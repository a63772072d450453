#include "engine/background_loops.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "capture/client_hints.hpp"
#include "capture/foreground.hpp"
#include "capture/window_icons.hpp"
#include "capture/window_location.hpp"
#include "engine/serial_worker.hpp"
#include "engine/tick_loop.hpp"
#include "platform/automation.hpp"
#include "platform/desktop.hpp"
#include "platform/shell_windows.hpp"

namespace tidemark {

int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool StopSignal::sleep(std::chrono::seconds period) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, period, [this] { return stopped_; });
}

void StopSignal::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

BackgroundLoops::BackgroundLoops(std::shared_ptr<TickEngine> engine, EngineIconSteps icons,
                                 TraySink& tray, Notifier& notifier, OnlineSteps online,
                                 DesktopFactory make_desktop) {
    try {
        live_thread_ = std::thread([this, publish = online.publish_live] {
            run_live_loop(
                unix_now, system_time_zone(),
                [this](std::chrono::seconds p) { return stop_.sleep(p); }, publish);
        });
        tick_thread_ = std::thread([this, engine = std::move(engine), icons = std::move(icons),
                                    &tray, &notifier, online = std::move(online),
                                    make_desktop = std::move(make_desktop)] {
            run_ticks(engine, icons, tray, notifier, online, make_desktop);
        });
    } catch (...) {
        end_threads();
        throw;
    }
}

BackgroundLoops::~BackgroundLoops() { end_threads(); }

void BackgroundLoops::end_threads() {
    stop_.stop();
    if (tick_thread_.joinable()) tick_thread_.join();
    if (live_thread_.joinable()) live_thread_.join();
}

void BackgroundLoops::run_ticks(std::shared_ptr<TickEngine> engine, EngineIconSteps icons,
                                TraySink& tray, Notifier& notifier, OnlineSteps online,
                                const DesktopFactory& make_desktop) {
    // The desktop and the objects under the location lookup belong to the
    // thread that made them: this one.
    std::unique_ptr<Desktop> desktop = make_desktop();
    std::unique_ptr<UiAutomation> automation = make_ui_automation(*desktop);
    std::unique_ptr<ShellWindows> shell = make_shell_windows();
    LocationLookup locations(*automation, *shell);
    auto queue = std::make_shared<IconQueue>();
    ClientHintCache hints;
    // Ended before the objects above go, so no icon job outlives them; the
    // jobs share the queue, in case the worker is left running one.
    SerialWorker icon_worker;
    auto missing_posted = std::make_shared<std::atomic<bool>>(false);

    TickLoop loop(TickParts{
        .engine = *engine,
        .tray = tray,
        .notifier = notifier,
        .zone = system_time_zone(),
        .icons = *queue,
        .now = unix_now,
        .sample = [&](int64_t now) { return sample_foreground(*desktop, locations, *queue, now); },
        .getenv = [](const char* name) -> const char* { return std::getenv(name); },
        .find_hint =
            [&hints](const std::filesystem::path& folder, std::string_view program,
                     std::string_view title, std::span<const HintClient> clients, int64_t now) {
                return hints.find(folder, program, title, clients,
                                  std::chrono::system_clock::time_point(std::chrono::seconds(now)));
            },
        .scan_windows = [&] { queue_icons_of_windows(*desktop, *queue); },
        // A pass still waiting behind slow pictures is not posted twice.
        .queue_missing_icons =
            [&] {
                if (missing_posted->exchange(true)) return;
                icon_worker.post([icons, queue, missing_posted] {
                    missing_posted->store(false);
                    icons.queue_missing_icons(*queue);
                });
            },
        .process_icon_requests =
            [&](std::vector<IconRequest> requests) {
                icon_worker.post(
                    [icons, jobs = gather_icon_jobs(*desktop, std::move(requests))]() mutable {
                        icons.make_icons(std::move(jobs));
                    });
            },
        .resend_waiting_days = online.resend_waiting_days,
    });
    loop.run([this](std::chrono::seconds p) { return stop_.sleep(p); });
}

}  // namespace tidemark
