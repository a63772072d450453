#include "shell/window/command_bridge.hpp"

#include "commands/mini_window.hpp"
#include "shell/window/reply_shelf.hpp"

namespace tidemark::shell {

CommandBridge::CommandBridge(Send send, std::shared_ptr<WindowControl> window, Move move,
                             std::shared_ptr<ReplyShelf> shelf, QObject* parent)
    : QObject(parent),
      send_(std::move(send)),
      window_(std::move(window)),
      move_(std::move(move)),
      shelf_(std::move(shelf)) {}

void CommandBridge::invoke(int id, const QString& name, const QString& args) {
    if (name == QLatin1String("drag_window")) {
        // At once: the window manager takes the move only while the button is down.
        if (move_) move_();
        QMetaObject::invokeMethod(
            this, [this, id] { emit replied(id, true, QStringLiteral("null")); },
            Qt::QueuedConnection);
        return;
    }
    const bool enter = name == QLatin1String("enter_mini");
    if (enter || name == QLatin1String("exit_mini")) {
        QMetaObject::invokeMethod(
            this,
            [this, id, enter] {
                const auto done = !window_ ? std::expected<void, std::string>(
                                                 std::unexpected(std::string("No window")))
                                  : enter ? window_->enter_mini()
                                          : window_->exit_mini();
                emit replied(id, done.has_value(),
                             done ? QStringLiteral("null") : QString::fromStdString(done.error()));
            },
            Qt::QueuedConnection);
        return;
    }
    const uint64_t call = next_call_++;
    waiting_[call] = id;
    send_(call, name, args);
}

void CommandBridge::answer(uint64_t call, bool ok, const QByteArray& text) {
    const auto it = waiting_.find(call);
    if (it == waiting_.end()) return;
    const int id = it->second;
    waiting_.erase(it);
    if (ok && shelf_ && text.size() > ReplyShelf::kShelvedBytes) {
        shelf_->put(call, text);
        emit shelved(id, static_cast<double>(call));
        return;
    }
    emit replied(id, ok, QString::fromUtf8(text));
}

}  // namespace tidemark::shell
