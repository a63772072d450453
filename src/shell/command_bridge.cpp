#include "shell/command_bridge.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tidemark::shell {

using Reply = std::expected<std::string, std::string>;

// What the bridge shares with the threads it starts. Held by shared pointer
// so that a thread still running after the bridge is gone stays safe.
struct BridgeShared {
    std::shared_ptr<CommandRunner> runner;

    std::mutex queue_mutex;
    std::condition_variable queue_ready;
    std::deque<std::function<void()>> queue;
    bool stopping = false;

    // Cleared when the bridge goes; replies posted after that are dropped.
    std::mutex bridge_mutex;
    CommandBridge* bridge = nullptr;

    // Runs `fn` on the bridge's (user-interface) thread; false once the bridge is gone.
    bool post(std::function<void(CommandBridge*)> fn) {
        std::lock_guard lock(bridge_mutex);
        if (bridge == nullptr) return false;
        CommandBridge* b = bridge;
        QMetaObject::invokeMethod(b, [b, fn = std::move(fn)] { fn(b); }, Qt::QueuedConnection);
        return true;
    }

    void send_reply(int id, const Reply& reply) {
        const bool ok = reply.has_value();
        const QString text = QString::fromStdString(ok ? *reply : reply.error());
        post([id, ok, text](CommandBridge* b) { emit b->replied(id, ok, text); });
    }

    // Carries out a Window-lane command on the user-interface thread and waits
    // for it, giving up when the bridge goes away meanwhile.
    Reply run_on_ui_thread(const std::string& name, const std::string& args) {
        auto done = std::make_shared<std::promise<Reply>>();
        std::future<Reply> result = done->get_future();
        auto r = runner;
        if (!post([r, done, name, args](CommandBridge*) { done->set_value(r->run(name, args)); })) {
            return std::unexpected("The program is closing.");
        }
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            std::lock_guard lock(queue_mutex);
            if (stopping) return std::unexpected("The program is closing.");
        }
        try {
            return result.get();
        } catch (const std::future_error&) {
            return std::unexpected("The program is closing.");  // the call was dropped unrun
        }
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
    const std::string n = name.toStdString();
    const std::string a = args.toStdString();
    auto s = shared_;
    switch (s->runner->lane(n)) {
        case CommandRunner::Lane::Async:
            std::thread([s, id, n, a] { s->send_reply(id, s->runner->run(n, a)); }).detach();
            return;
        case CommandRunner::Lane::Window: {
            std::lock_guard lock(s->queue_mutex);
            s->queue.emplace_back([s, id, n, a] { s->send_reply(id, s->run_on_ui_thread(n, a)); });
            break;
        }
        case CommandRunner::Lane::Ordered: {
            std::lock_guard lock(s->queue_mutex);
            s->queue.emplace_back([s, id, n, a] { s->send_reply(id, s->runner->run(n, a)); });
            break;
        }
    }
    s->queue_ready.notify_one();
}

}  // namespace tidemark::shell
