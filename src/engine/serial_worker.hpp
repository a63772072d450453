// Runs jobs one after another, in the order posted, on a thread of its own,
// so that the thread posting them never waits for them (the tick thread
// hands the icon work on this way).
//
// Destroying the worker drops the jobs not yet started and waits a few
// seconds for the one running; should that one hang, the thread is left to
// finish it alone. Jobs must therefore own (or share) whatever they use.
// `post` is safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tidemark {

class SerialWorker {
  public:
    // Starts the thread; throws only when it cannot be started.
    explicit SerialWorker(std::chrono::milliseconds end_wait = std::chrono::seconds(3));
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `job`; a job that throws ends quietly.
    void post(std::function<void()> job);

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::chrono::milliseconds end_wait_;
};

}  // namespace tidemark
