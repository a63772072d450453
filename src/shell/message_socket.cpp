#include "shell/message_socket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>

namespace tidemark::shell {
namespace {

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

void MessageSocket::on_message(std::function<void(const nlohmann::json&)> handler) {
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
    while (on_message_ && socket_->canReadLine()) {
        const QByteArray line = socket_->readLine();
        const auto message =
            nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!message.is_object()) continue;
        // A copy: the handler may replace itself.
        const auto handler = on_message_;
        handler(message);
    }
}

}  // namespace tidemark::shell
