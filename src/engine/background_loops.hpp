// Starts the tick loop and the live loop on threads of their own with the
// real pieces. This header is all the shell needs to include: this system's desktop (made on the
// tick thread, which owns it), the location lookup, the icon queue, the system time zone, the
// environment, the client-hint files and the clock.
//
// The online steps are handed in and are no-ops until the online services
// provide them; they must own (or share) whatever they use, since a resend
// pass may still be running on its worker when the loops are stopped.
//
// A BackgroundLoops owns both threads: destroying it ends them at their
// next sleep and waits for the tick in progress. The tray, the notifier and
// the engine parts must outlive it. Start and destroy it on one thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/icon_queue.hpp"
#include "capture/icon_requests.hpp"
#include "capture/stored_icons.hpp"
#include "engine/tray_menu.hpp"
#include "platform/desktop.hpp"
#include "platform/program_catalog.hpp"

namespace tidemark {

class Engine;
class TickEngine;

// The online services' two background steps; their results are ignored.
struct OnlineSteps {
    // Sends the waiting days of today and the 13 before again; may block.
    std::function<void(int64_t now, int64_t offset)> resend_waiting_days = [](int64_t, int64_t) {};
    // One live-status step; its own timers decide whether a request goes out.
    std::function<void(int64_t now, int64_t offset)> publish_live = [](int64_t, int64_t) {};
};

// What the loops use of the engine beyond the tick's own calls: the icon
// work of activity capture, which reaches the store only through the engine.
// Both run on the icon worker, never on the tick thread: they read files
// and draw pictures, which may take seconds. The tick thread only reads
// each request's window (gather_icon_jobs) and hands the jobs on. The pass
// over stored activity makes what it finds itself, at once.
struct EngineIconSteps {
    std::function<void(IconQueue&)> queue_missing_icons = [](IconQueue&) {};
    std::function<void(std::vector<IconJob>)> make_icons = [](std::vector<IconJob>) {};
};

// Makes the desktop the tick thread samples; called on that thread.
using DesktopFactory = std::function<std::unique_ptr<Desktop>()>;

// The desktop the capture steps work on: this system's unless a test hands
// in its own, and what draws the SVG, XPM and large PNG icons it finds (the
// shell's; null: such icons are passed over).
struct CaptureParts {
    DesktopFactory make_desktop = [] { return tidemark::make_desktop(); };
    std::shared_ptr<ProgramCatalog> catalog;  // null: this system's
    std::shared_ptr<PictureDecoder> pictures;
};

// A sleep that can be cut short: `sleep` answers false once `stop` was called.
class StopSignal {
  public:
    bool sleep(std::chrono::seconds period);
    void stop();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

class BackgroundLoops {
  public:
    // Starts both loops; throws only when a thread cannot be started.
    BackgroundLoops(
        std::shared_ptr<TickEngine> engine, EngineIconSteps icons, TraySink& tray,
        Notifier& notifier, OnlineSteps online,
        DesktopFactory make_desktop = [] { return tidemark::make_desktop(); });
    ~BackgroundLoops();
    BackgroundLoops(const BackgroundLoops&) = delete;
    BackgroundLoops& operator=(const BackgroundLoops&) = delete;

  private:
    void end_threads();
    void run_ticks(std::shared_ptr<TickEngine> engine, EngineIconSteps icons, TraySink& tray,
                   Notifier& notifier, OnlineSteps online, const DesktopFactory& make_desktop);

    StopSignal stop_;
    std::thread tick_thread_;
    std::thread live_thread_;
};

// The current time in whole Unix seconds.
int64_t unix_now();

// The start-up step's last work on the engine: starts the tick and live
// loops over `engine` (the one-time repairs have run when the engine was
// built), with the icon and name steps of activity capture plugged in. Call
// it once. The tray and the notifier must outlive the returned handle;
// destroying the handle ends the loops.
std::unique_ptr<BackgroundLoops> start_background_loops(std::shared_ptr<Engine> engine,
                                                        TraySink& tray, Notifier& notifier,
                                                        OnlineSteps online = {},
                                                        CaptureParts capture = {});

}  // namespace tidemark
