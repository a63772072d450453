#include "shell/single_instance.hpp"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "base/encoding.hpp"
#include "shell/app_config.hpp"

namespace tidemark::shell {
namespace {

// Asks the running copy to show its window. It may still be starting and not
// listen yet, so this keeps trying for a few seconds.
void ask_running_copy_to_show(const QString& name) {
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) {
            socket.write("show\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}

}  // namespace

QString instance_socket_name(const std::filesystem::path& data_folder) {
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromUtf8(kIdentifier))
        .arg(static_cast<qulonglong>(::getuid()))
        .arg(static_cast<qulonglong>(fnv1a64(data_folder.string())), 16, 16, QLatin1Char('0'));
}

SingleInstance::SingleInstance(const QString& lock_path) : lock_(lock_path) {}

SingleInstance::~SingleInstance() = default;

std::expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::claim(
    const std::filesystem::path& data_folder) {
    const QString name = instance_socket_name(data_folder);
    std::unique_ptr<SingleInstance> self(
        new SingleInstance(QString::fromStdString((data_folder / "tidemark.lock").string())));
    // A lock whose holder has died is taken over; age alone never makes one stale.
    self->lock_.setStaleLockTime(0);
    if (!self->lock_.tryLock(0)) {
        if (self->lock_.error() == QLockFile::LockFailedError) {
            ask_running_copy_to_show(name);
            return nullptr;
        }
        return std::unexpected("The lock file in the data folder " + data_folder.string() +
                               " could not be written.");
    }
    // We hold the lock, so a socket left under this name belongs to a copy that died.
    QLocalServer::removeServer(name);
    self->server_ = new QLocalServer(self.get());
    self->server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!self->server_->listen(name)) {
        return std::unexpected("The program could not listen for later starts: " +
                               self->server_->errorString().toStdString() + ".");
    }
    SingleInstance* raw = self.get();
    connect(self->server_, &QLocalServer::newConnection, raw, [raw] {
        while (QLocalSocket* s = raw->server_->nextPendingConnection()) {
            // The other start may hang up at once: read what it sent either way.
            const auto read = [raw, s] {
                if (s->readAll().contains("show")) emit raw->show_requested();
            };
            connect(s, &QLocalSocket::readyRead, raw, read);
            connect(s, &QLocalSocket::disconnected, raw, [s, read] {
                read();
                s->deleteLater();
            });
        }
    });
    return self;
}

}  // namespace tidemark::shell
