// The two background loops that keep tracking going while the window is hidden.
//
// The tick loop wakes every 5 seconds (a plain sleep after each tick's work,
// so ticks drift by what their work takes). Each tick hands queued icon
// requests on, samples the foreground window, finds the client hint for it
// and gives both to the engine, keeps the tray's picture, tooltip and menu in
// step with the day's status, and shows the daily reminder and the
// welcome-back notice when the engine says they are due. Every twelfth tick,
// the first included, it also starts a resend pass over the waiting days and
// looks for windows whose programs still need an icon.
//
// A resend pass talks to the business server and one request can take 30
// seconds, so it runs on a worker thread of its own: the tick starts it and
// goes on at once, and no second pass starts while one is still running. A
// tick never waits for the network, so no sample is lost to a slow server.
//
// The live loop gives the live-status sender a chance every 5 seconds.
//
// Everything the loops touch is handed in (`TickParts`), so one tick can be
// run and checked by itself against fakes. Neither loop stops on an error: a
// failed step is skipped and the next tick tries again.
//
// Threads: a TickLoop belongs to the one thread that runs it, as does the
// desktop connection behind its sampler. The engine takes its own lock inside
// each call; the tick holds no lock while it samples, reads hint files, draws,
// updates the tray or shows a notification. The tray and the notifier must
// accept calls from this thread (they hand them to the user-interface thread).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/client_hints.hpp"
#include "capture/foreground.hpp"
#include "capture/icon_queue.hpp"
#include "engine/tray_menu.hpp"
#include "engine/tray_picture.hpp"
#include "engine/view_records.hpp"
#include "platform/time_zone.hpp"

namespace tidemark {

inline constexpr std::chrono::seconds kTickPeriod{5};
// Ticks between two runs of the once-a-minute steps.
inline constexpr uint64_t kTicksPerMinuteStep = 12;

inline constexpr std::string_view kReminderTitle = "Marrowfen Tidemark";
inline constexpr std::string_view kReminderBody =
    "Time to look over your day. It only takes a minute.";
inline constexpr std::string_view kWelcomeBackTitle = "Welcome back";

// "You were away {} minutes. ..." for an absence of `away_secs`, in whole
// minutes rounded down.
std::string welcome_back_body(int64_t away_secs);

// What a tick asks of the engine. Each call takes the engine's lock for its
// own body only; a failure is the engine's error sentence.
class TickEngine {
  public:
    virtual ~TickEngine() = default;
    virtual std::expected<void, std::string> observe(const ForegroundSample& sample,
                                                     std::optional<int64_t> hint) = 0;
    virtual std::expected<void, std::string> close_open_session(int64_t now) = 0;
    // The stored clients as the hint lookup reads them.
    virtual std::expected<std::vector<HintClient>, std::string> hint_clients() = 0;
    virtual std::expected<ShownDayStatus, std::string> status(int64_t now, int64_t day_start) = 0;
    // The tray's line on what the business can see live.
    virtual std::string live_status_line() = 0;
    virtual std::expected<bool, std::string> reminder_due(int64_t now, int64_t offset) = 0;
    virtual std::expected<std::optional<PendingReturn>, std::string> check_welcome_back(
        int64_t now, int64_t offset) = 0;
};

// Sleeps for the period; answers false when the loop is to end instead (the
// program's loops are only ended when it shuts down).
using Sleeper = std::function<bool(std::chrono::seconds)>;

// The local id of the client a hint in `folder` names for this program and
// title at `now`, or nothing (find_client_hint's shape).
using HintFinder = std::function<std::optional<int64_t>(
    const std::filesystem::path& folder, std::string_view program, std::string_view title,
    std::span<const HintClient> clients, int64_t now)>;

// Everything a tick touches. The references must outlive the TickLoop.
struct TickParts {
    TickEngine& engine;
    TraySink& tray;
    Notifier& notifier;
    const TimeZone& zone;
    IconQueue& icons;
    std::function<int64_t()> now;  // whole Unix seconds
    // The foreground sample at `now`, or nothing; queues the program's icon.
    std::function<std::optional<ForegroundSample>(int64_t now)> sample;
    // Reads one environment variable (the hints folder is found afresh each tick).
    std::function<const char*(const char*)> getenv;
    HintFinder find_hint;
    // Once a minute: queue the programs of the visible windows, then those
    // seen in stored activity that have no icon yet.
    std::function<void()> scan_windows = [] {};
    std::function<void()> queue_missing_icons = [] {};
    // Fetches icons and display names for the requests taken from `icons`.
    std::function<void(std::vector<IconRequest>)> process_icon_requests = [](auto) {};
    // Sends the waiting days of today and the 13 before again. Runs on the
    // resend worker, never on the tick thread; may block on the network.
    std::function<void(int64_t now, int64_t offset)> resend_waiting_days = [](int64_t, int64_t) {};
};

// Runs one job at a time on a thread of its own. A job offered while another
// still runs is dropped, not queued: the next offer tries again. The thread
// is detached, so a job that hangs keeps no caller waiting, not even this
// object's destruction; the job must therefore own (or share) what it uses.
// Safe to call from any thread.
class SingleJobWorker {
  public:
    // Starts `job` unless one is running; true when it was started. A job
    // that throws ends quietly.
    bool offer(std::function<void()> job);
    bool busy() const;

  private:
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

class TickLoop {
  public:
    explicit TickLoop(TickParts parts);

    // One tick's work, without the sleep after it; counts the tick.
    void tick();
    // Ticks with a sleep of one period after each, until the sleeper says stop.
    void run(const Sleeper& sleep);

    // Ticks done so far; the once-a-minute steps run when it is a multiple of 12.
    uint64_t ticks_done() const { return ticks_; }
    bool resend_running() const { return resend_.busy(); }

  private:
    // The UTC offset in force at `now`.
    int64_t offset_at(int64_t now);
    void start_resend_pass(int64_t now);
    void scan_for_icons();
    void hand_on_icon_requests();
    void observe_foreground(int64_t now);
    std::optional<int64_t> hint_for(const ForegroundSample& sample, int64_t now);
    void update_tray(int64_t now);
    void remind(int64_t now);
    void welcome_back(int64_t now);

    TickParts parts_;
    uint64_t ticks_ = 0;
    SingleJobWorker resend_;
};

// The live loop: `publish_live` at the current time and the offset `zone`
// gives for it, then a sleep of one period, until the sleeper says stop. A
// step that throws is skipped.
void run_live_loop(const std::function<int64_t()>& now, const TimeZone& zone, const Sleeper& sleep,
                   const std::function<void(int64_t now, int64_t offset)>& publish_live);

}  // namespace tidemark
