// The one object the page reaches the program through.
//
// The page calls `invoke(id, name, args)` over the web channel; the reply
// comes back as the signal `replied(id, ok, text)`: ok with the reply's JSON
// text, or not ok with the refusal sentence. A large reply is put on the
// reply shelf instead and the signal `shelved(id, call)` says where the page
// reads it (see reply_shelf.hpp). Only invoke and the two signals are seen by
// the page (the web channel shows invokable methods, slots and signals,
// nothing else), so those stay the only ones.
//
// The commands are carried out by the background process: each call is
// handed to `send` under a number of the bridge's own, and `answer` with that
// number settles it. The small-window commands change this process's window
// and are answered here, and so is "drag_window", the page's drag region
// (the small window's head row) pressed: `move` hands the window to the
// window manager's own move under the pointer. Answers are given from the
// event loop, never inside `invoke`. User-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tidemark {
class WindowControl;
}

namespace tidemark::shell {

class ReplyShelf;

class CommandBridge final : public QObject {
    Q_OBJECT
  public:
    using Send = std::function<void(uint64_t call, const QString& name, const QString& args)>;
    using Move = std::function<void()>;
    CommandBridge(Send send, std::shared_ptr<WindowControl> window, Move move = {},
                  std::shared_ptr<ReplyShelf> shelf = {}, QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int id, const QString& name, const QString& args);

    // Settles the call sent under `call` with the reply's UTF-8 text; an
    // unknown number is ignored.
    void answer(uint64_t call, bool ok, const QByteArray& text);

  signals:
    void replied(int id, bool ok, const QString& text);
    // The reply to `id` waits on the shelf under `call`. (A number of the
    // bridge's own: the page's ids start again when the page is reloaded.)
    void shelved(int id, double call);

  private:
    Send send_;
    std::shared_ptr<WindowControl> window_;
    Move move_;
    std::shared_ptr<ReplyShelf> shelf_;
    uint64_t next_call_ = 1;
    std::map<uint64_t, int> waiting_;
};

}  // namespace tidemark::shell
