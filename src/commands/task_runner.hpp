// The runtime of the asynchronous commands: each task runs on a thread of
// its own, so a long wait (a browser sign-in, an update download) never holds
// the caller. The runner keeps no handle a caller can wait on; destroying it
// waits for every task still running, so whatever the tasks use must outlive
// the runner.
//
// run() may be called from any thread.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace tidemark {

class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    ~TaskRunner();

    // Starts `task` on a new thread and returns at once. `task` must not throw.
    void run(std::function<void()> task);

private:
    struct Slot {
        std::thread thread;
        bool done = false;
    };
    void reap_locked();

    std::mutex mutex_;
    std::list<Slot> slots_;
};

}  // namespace tidemark
