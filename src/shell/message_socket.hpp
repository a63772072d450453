// One end of the private local socket between the program's two processes
// (and of a later start asking the running copy to show its window).
//
// Messages are JSON objects, one per line. A message may carry one text,
// sent as it is right after its line: a command's reply can be a JSON text
// of a megabyte, which written into the line would be escaped, parsed and
// copied over again. `on_message` is called for each complete message that
// reads as an object, with its text (empty when it has none); anything else
// is skipped, since only this user's own processes can reach the socket.
// `on_closed` is called once when the other end goes. Lines already read before the handlers
// were set are handed on at the next turn of the event loop. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

class QLocalSocket;

namespace tidemark::shell {

// The text under `key` in a message; empty when missing or not a text.
std::string message_text(const nlohmann::json& message, const char* key);

class MessageSocket final : public QObject {
    Q_OBJECT
  public:
    // Takes `socket` over, as a child.
    explicit MessageSocket(QLocalSocket* socket, QObject* parent = nullptr);

    using Handler = std::function<void(const nlohmann::json& message, const QByteArray& text)>;
    void on_message(Handler handler);
    void on_closed(std::function<void()> handler);
    // Queues `message`; nothing happens once the socket is closed.
    void send(const nlohmann::json& message);
    // Queues `message` with `text`.
    void send(const nlohmann::json& message, std::string_view text);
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
    Handler on_message_;
    std::function<void()> on_closed_;
    bool closed_ = false;
    // A message whose text has not all arrived yet, and the text's length.
    std::optional<nlohmann::json> waiting_;
    qint64 waiting_bytes_ = 0;
};

}  // namespace tidemark::shell
