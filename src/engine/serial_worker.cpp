#include "engine/serial_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tidemark {

struct SerialWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool ended = false;
};

SerialWorker::SerialWorker(std::chrono::milliseconds end_wait)
    : state_(std::make_shared<State>()), end_wait_(end_wait) {
    thread_ = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
            if (state->stopping) break;
            std::function<void()> job = std::move(state->jobs.front());
            state->jobs.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
            }
            job = nullptr;
            lock.lock();
        }
        state->ended = true;
        state->wake.notify_all();
    });
}

SerialWorker::~SerialWorker() {
    std::deque<std::function<void()>> dropped;
    bool ended = false;
    {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->jobs);
        state_->wake.notify_all();
        ended = state_->wake.wait_for(lock, end_wait_, [&] { return state_->ended; });
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_all();
}

}  // namespace tidemark
