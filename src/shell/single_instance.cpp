#include "shell/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>

#include "base/encoding.hpp"
#include "shell/message_socket.hpp"
#include "shell/private_folder.hpp"

namespace tidemark::shell {
namespace {

// Asks the running copy to show its window. It may still be starting and not
// listen yet, so this keeps trying for a few seconds. Plain sockets: no
// QApplication exists on this road.
void ask_running_copy_to_show(const QString& path) {
    const QByteArray where = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (where.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return;
    std::memcpy(address.sun_path, where.constData(), static_cast<size_t>(where.size()));
    static constexpr char kShow[] = "{\"do\":\"show\"}\n";
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        const bool sent =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, kShow, sizeof kShow - 1, MSG_NOSIGNAL) ==
                static_cast<ssize_t>(sizeof kShow - 1);
        ::close(fd);
        if (sent) return;
        ::usleep(100'000);
    }
}

}  // namespace

QString instance_socket_path(const std::filesystem::path& private_folder,
                             const std::filesystem::path& data_folder) {
    const QString name =
        QStringLiteral("tidemark-%1.sock")
            .arg(static_cast<qulonglong>(fnv1a64(data_folder.string())), 16, 16, QLatin1Char('0'));
    return QString::fromStdString(private_folder.string()) + QLatin1Char('/') + name;
}

SingleInstance::SingleInstance(std::filesystem::path data_folder, QString socket_path)
    : data_folder_(std::move(data_folder)),
      lock_(QString::fromStdString((data_folder_ / "tidemark.lock").string())),
      socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() = default;

std::expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::claim(
    const std::filesystem::path& data_folder) {
    auto folder = private_socket_folder(data_folder);
    if (!folder) return std::unexpected(folder.error());
    std::unique_ptr<SingleInstance> self(
        new SingleInstance(data_folder, instance_socket_path(*folder, data_folder)));
    // A lock whose holder has died is taken over; age alone never makes one stale.
    self->lock_.setStaleLockTime(0);
    if (!self->lock_.tryLock(0)) {
        if (self->lock_.error() == QLockFile::LockFailedError) {
            ask_running_copy_to_show(self->socket_path_);
            return nullptr;
        }
        return std::unexpected("The lock file in the data folder " + data_folder.string() +
                               " could not be written.");
    }
    return self;
}

std::expected<void, std::string> SingleInstance::listen() {
    // We hold the lock, so a socket left at this path belongs to a copy that died.
    QLocalServer::removeServer(socket_path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_path_)) {
        return std::unexpected("The program could not listen for later starts: " +
                               server_->errorString().toStdString() + ".");
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::take_connections);
    return {};
}

void SingleInstance::take_connections() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        auto* link = new MessageSocket(s, this);
        if (!link->peer_is_this_user()) {
            link->deleteLater();
            continue;
        }
        link->on_closed([link] { link->deleteLater(); });
        link->on_message([this, link](const nlohmann::json& m, const QByteArray&) {
            if (message_text(m, "do") == "show") {
                emit show_requested();
            } else if (message_text(m, "hello") == "window") {
                link->on_closed({});
                link->on_message({});
                emit window_arrived(link);
            }
        });
    }
}

}  // namespace tidemark::shell
