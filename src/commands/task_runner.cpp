#include "commands/task_runner.hpp"

namespace tidemark {

TaskRunner::~TaskRunner() {
    std::list<Slot> slots;
    {
        std::lock_guard lock(mutex_);
        slots.swap(slots_);
    }
    for (auto& slot : slots) slot.thread.join();
}

void TaskRunner::run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    reap_locked();
    auto& slot = slots_.emplace_back();
    // The slot's address is stable in a list; `done` is only touched under the lock.
    slot.thread = std::thread([this, &slot, task = std::move(task)] {
        task();
        std::lock_guard done_lock(mutex_);
        slot.done = true;
    });
}

// Joins the threads of finished tasks so that a long-running program does not
// collect them.
void TaskRunner::reap_locked() {
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (it->done) {
            it->thread.join();
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tidemark
