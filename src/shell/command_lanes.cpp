#include "shell/command_lanes.hpp"

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace tidemark::shell {
namespace {

// A worker thread with its queue. `once` workers (tasks) end after their job.
struct Lane {
    std::deque<std::function<void()>> jobs;
    std::thread thread;
    bool once = false;
    bool finished = false;
};

}  // namespace

// Shared with every worker, so a worker left running after `stop` stays safe.
struct LanesShared {
    std::shared_ptr<CommandRunner> runner;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    int left_running = 0;
    // The local lane under "", each server command's lane under its name.
    std::map<std::string, Lane, std::less<>> named;
    std::list<Lane> tasks;

    static void work(const std::shared_ptr<LanesShared>& self, Lane& lane) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(self->mutex);
                self->changed.wait(lock, [&] { return self->stopping || !lane.jobs.empty(); });
                if (self->stopping) break;
                job = std::move(lane.jobs.front());
                lane.jobs.pop_front();
            }
            job();
            if (lane.once) break;
        }
        std::lock_guard lock(self->mutex);
        lane.finished = true;
        self->changed.notify_all();
    }

    // Under `mutex`: tasks that have ended are joined and forgotten.
    void forget_ended_tasks() {
        for (auto it = tasks.begin(); it != tasks.end();) {
            if (!it->finished) {
                ++it;
                continue;
            }
            it->thread.join();
            it = tasks.erase(it);
        }
    }
};

CommandLanes::CommandLanes(std::shared_ptr<CommandRunner> runner)
    : shared_(std::make_shared<LanesShared>()) {
    shared_->runner = std::move(runner);
}

CommandLanes::~CommandLanes() { stop(std::chrono::seconds(2)); }

void CommandLanes::submit(std::string name, std::string args_json, Done done) {
    auto s = shared_;
    const CommandMode mode = s->runner->mode(name);
    std::string lane_name = mode == CommandMode::network ? name : std::string();
    auto job = [s, n = std::move(name), a = std::move(args_json), d = std::move(done)] {
        d(s->runner->run(n, a));
    };
    std::lock_guard lock(s->mutex);
    if (s->stopping) return;
    Lane* lane = nullptr;
    if (mode == CommandMode::task) {
        s->forget_ended_tasks();
        lane = &s->tasks.emplace_back();
        lane->once = true;
    } else {
        auto [it, added] = s->named.try_emplace(std::move(lane_name));
        lane = &it->second;
        if (!added) {
            lane->jobs.push_back(std::move(job));
            s->changed.notify_all();
            return;
        }
    }
    lane->jobs.push_back(std::move(job));
    lane->thread = std::thread([s, lane] { LanesShared::work(s, *lane); });
}

bool CommandLanes::stop(std::chrono::milliseconds limit) {
    auto& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (s.stopping) return s.left_running == 0;
    s.stopping = true;
    s.changed.notify_all();
    const auto all_finished = [&] {
        for (const auto& [name, lane] : s.named) {
            if (!lane.finished) return false;
        }
        for (const Lane& lane : s.tasks) {
            if (!lane.finished) return false;
        }
        return true;
    };
    s.changed.wait_for(lock, limit, all_finished);
    const auto end = [&s](Lane& lane) {
        if (!lane.thread.joinable()) return;
        if (lane.finished) {
            lane.thread.join();
        } else {
            lane.thread.detach();
            ++s.left_running;
        }
    };
    for (auto& [name, lane] : s.named) end(lane);
    for (Lane& lane : s.tasks) end(lane);
    return s.left_running == 0;
}

}  // namespace tidemark::shell
