// The one-time repairs as the program runs them: the reset of program labels
// at once (it is two deletes), and the tidy of fragments on a thread of its
// own, one step (a stretch of days) at a time under the engine's lock, so
// that the program starts, tracks and answers the window while the tidy
// works through a long history.
//
// The tidy's flag is written when it has gone through the history, or when a
// step fails (so it runs at most once however it ends); a tidy stopped by a
// quit leaves the flag unwritten and goes on from where it got to at the next
// start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace tidemark {

class Engine;

// The UTC offset in force now, asked afresh for every tidy step.
using OffsetNow = std::function<int64_t()>;

// Runs both repairs on the calling thread; no failure stops the caller.
// Stops between tidy steps once `stop` is set.
void run_one_time_repairs(Engine& engine, const OffsetNow& offset,
                          const std::atomic<bool>& stop = std::atomic<bool>{});

class RepairWorker {
  public:
    // Resets the labels, then starts the tidy on its own thread unless its
    // flag says it is done. Throws only when a thread cannot be started.
    RepairWorker(std::shared_ptr<Engine> engine, OffsetNow offset);
    // Stops after the step in progress and waits for it.
    ~RepairWorker();
    RepairWorker(const RepairWorker&) = delete;
    RepairWorker& operator=(const RepairWorker&) = delete;

    // Waits until the tidy has finished (for tests and tools).
    void wait();

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tidemark
