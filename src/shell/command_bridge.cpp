#include "shell/command_bridge.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tidemark::shell {

// What the bridge shares with the command thread and with the threads that
// answer. Held by shared pointer, so a thread still running after the bridge
// is gone stays safe; the runner goes with the last of them.
struct BridgeShared {
    std::shared_ptr<CommandRunner> runner;

    std::mutex queue_mutex;
    std::condition_variable queue_ready;
    std::deque<std::function<void()>> queue;
    bool stopping = false;

    // Cleared when the bridge goes; answers given after that are dropped.
    std::mutex bridge_mutex;
    CommandBridge* bridge = nullptr;

    void answer(int id, CommandAnswer a) {
        std::lock_guard lock(bridge_mutex);
        if (bridge == nullptr) return;
        CommandBridge* b = bridge;
        const QString text = QString::fromStdString(a.text);
        QMetaObject::invokeMethod(
            b, [b, id, ok = a.ok, text] { emit b->replied(id, ok, text); }, Qt::QueuedConnection);
    }

    void command_loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(queue_mutex);
                queue_ready.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
    }
};

CommandBridge::CommandBridge(std::shared_ptr<CommandRunner> runner, QObject* parent)
    : QObject(parent), shared_(std::make_shared<BridgeShared>()) {
    shared_->runner = std::move(runner);
    shared_->bridge = this;
    std::thread([s = shared_] { s->command_loop(); }).detach();
}

CommandBridge::~CommandBridge() {
    {
        std::lock_guard lock(shared_->bridge_mutex);
        shared_->bridge = nullptr;
    }
    std::lock_guard lock(shared_->queue_mutex);
    shared_->stopping = true;
    shared_->queue_ready.notify_all();
}

void CommandBridge::invoke(int id, const QString& name, const QString& args) {
    auto s = shared_;
    auto job = [s, id, n = name.toStdString(), a = args.toStdString()] {
        s->answer(id, s->runner->run(n, a));
    };
    if (s->runner->is_task(name.toStdString())) {
        std::thread(std::move(job)).detach();
        return;
    }
    {
        std::lock_guard lock(s->queue_mutex);
        s->queue.emplace_back(std::move(job));
    }
    s->queue_ready.notify_one();
}

}  // namespace tidemark::shell
