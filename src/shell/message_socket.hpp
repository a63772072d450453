// One end of the private local socket between the program's two processes
// (and of a later start asking the running copy to show its window).
//
// Messages are JSON objects, one per line. `on_message` is called for each
// complete line that reads as an object (anything else is skipped, since
// only this user's own processes can reach the socket); `on_closed` once when
// the other end goes. Lines already read before the handlers were set are
// handed on at the next turn of the event loop. User-interface thread only.
#pragma once

#include <QObject>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class QLocalSocket;

namespace tidemark::shell {

// The text under `key` in a message; empty when missing or not a text.
std::string message_text(const nlohmann::json& message, const char* key);

class MessageSocket final : public QObject {
    Q_OBJECT
  public:
    // Takes `socket` over, as a child.
    explicit MessageSocket(QLocalSocket* socket, QObject* parent = nullptr);

    void on_message(std::function<void(const nlohmann::json&)> handler);
    void on_closed(std::function<void()> handler);
    // Queues `message`; nothing happens once the socket is closed.
    void send(const nlohmann::json& message);
    bool connected() const;
    // Waits (a second at most) until what was sent has left; for the end.
    void flush();
    // The process at the other end, as the system says; -1 when unknown.
    qint64 peer_pid() const;
    // True when the other end runs as this same user.
    bool peer_is_this_user() const;

  private:
    void read_lines();

    QLocalSocket* socket_;
    std::function<void(const nlohmann::json&)> on_message_;
    std::function<void()> on_closed_;
    bool closed_ = false;
};

}  // namespace tidemark::shell
