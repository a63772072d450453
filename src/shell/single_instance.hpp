// One running copy per user and data folder, and the door to it.
//
// Two copies over one database would each run a tick thread and note every
// minute twice. The first copy holds a lock file in the data folder and
// listens on a local socket in the user's private folder (see
// private_folder.hpp), where only this user's processes may connect. A later
// start finds the lock taken, asks the running copy to show its window and
// ends. The window's own process comes in through the same socket.
// User-interface thread only.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/message_socket.hpp"

class QLocalServer;

namespace tidemark::shell {

// The socket's path for a data folder: in the private folder, named with a
// hash of the data folder, so that copies over other data folders do not meet.
QString instance_socket_path(const std::filesystem::path& private_folder,
                             const std::filesystem::path& data_folder);

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    ~SingleInstance() override;

    // The claim of the first copy, or null when another copy runs (it has
    // been asked to show its window), or a sentence when neither can be said.
    // Needs no QApplication, so a later start ends without building one.
    static std::expected<std::unique_ptr<SingleInstance>, std::string> claim(
        const std::filesystem::path& data_folder);

    // Starts listening on the socket; once the QApplication exists.
    std::expected<void, std::string> listen();

    const QString& socket_path() const { return socket_path_; }
    const std::filesystem::path& data_folder() const { return data_folder_; }

  signals:
    // Another start asked this copy to show its window.
    void show_requested();
    // A window process said hello; the receiver takes `link` over.
    void window_arrived(tidemark::shell::MessageSocket* link);

  private:
    SingleInstance(std::filesystem::path data_folder, QString socket_path);
    void take_connections();

    std::filesystem::path data_folder_;
    QLockFile lock_;
    QString socket_path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tidemark::shell
