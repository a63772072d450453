#include "shell/message_socket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>

namespace tidemark::shell {
namespace {

// The key of a line that says how long a text follows it.
constexpr const char* kTextBytes = "+textBytes";
// Far above any reply; a longer text means the other end is broken.
constexpr uint64_t kMostTextBytes = uint64_t{1} << 30;

std::optional<ucred> peer_of(const QLocalSocket* socket) {
    ucred cred{};
    socklen_t size = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return cred;
}

}  // namespace

std::string message_text(const nlohmann::json& message, const char* key) {
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

MessageSocket::MessageSocket(QLocalSocket* socket, QObject* parent)
    : QObject(parent), socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QLocalSocket::readyRead, this, &MessageSocket::read_lines);
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
        read_lines();
        if (closed_) return;
        closed_ = true;
        if (on_closed_) on_closed_();
    });
    // What arrived with the connection, before anyone listened.
    QMetaObject::invokeMethod(this, &MessageSocket::read_lines, Qt::QueuedConnection);
}

void MessageSocket::on_message(Handler handler) {
    on_message_ = std::move(handler);
    QMetaObject::invokeMethod(this, &MessageSocket::read_lines, Qt::QueuedConnection);
}

void MessageSocket::on_closed(std::function<void()> handler) { on_closed_ = std::move(handler); }

void MessageSocket::send(const nlohmann::json& message) {
    if (!connected()) return;
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    socket_->write(line.data(), static_cast<qint64>(line.size()));
}

void MessageSocket::send(const nlohmann::json& message, std::string_view text) {
    if (!connected()) return;
    nlohmann::json head = message;
    head[kTextBytes] = text.size();
    send(head);
    socket_->write(text.data(), static_cast<qint64>(text.size()));
}

bool MessageSocket::connected() const { return socket_->state() == QLocalSocket::ConnectedState; }

void MessageSocket::flush() {
    if (connected()) socket_->waitForBytesWritten(1000);
}

qint64 MessageSocket::peer_pid() const {
    const auto cred = peer_of(socket_);
    return cred ? cred->pid : -1;
}

bool MessageSocket::peer_is_this_user() const {
    const auto cred = peer_of(socket_);
    return cred && cred->uid == ::geteuid();
}

void MessageSocket::read_lines() {
    while (on_message_) {
        QByteArray text;
        nlohmann::json message;
        if (waiting_) {
            if (socket_->bytesAvailable() < waiting_bytes_) return;
            text = socket_->read(waiting_bytes_);
            message = std::move(*waiting_);
            waiting_.reset();
        } else {
            if (!socket_->canReadLine()) return;
            const QByteArray line = socket_->readLine();
            message = nlohmann::json::parse(line.constData(), line.constData() + line.size(),
                                            nullptr, false);
            if (!message.is_object()) continue;
            if (const auto bytes = message.find(kTextBytes); bytes != message.end()) {
                if (!bytes->is_number_unsigned() || bytes->get<uint64_t>() > kMostTextBytes) {
                    // Where its text ends cannot be known, so nothing after it can be read.
                    socket_->abort();
                    return;
                }
                waiting_bytes_ = static_cast<qint64>(bytes->get<uint64_t>());
                message.erase(bytes);
                waiting_ = std::move(message);
                continue;
            }
        }
        // A copy: the handler may replace itself.
        const auto handler = on_message_;
        handler(message, text);
    }
}

}  // namespace tidemark::shell
