// One running copy per user and data folder.
//
// Two copies over one database would each run a tick thread and note every
// minute twice. The first copy holds a lock file in the data folder and
// listens on a local socket; a later start finds the lock taken, asks the
// running copy to show its window and ends. User-interface thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <QLockFile>
#include <QObject>

class QLocalServer;

namespace tidemark::shell {

// The local socket's name for a data folder: the identifier, the user and a
// hash of the folder, so that copies over other data folders do not meet.
QString instance_socket_name(const std::filesystem::path& data_folder);

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // The claim of the first copy, or null when another copy runs (it has
    // been asked to show its window), or a sentence when neither can be said.
    static std::expected<std::unique_ptr<SingleInstance>, std::string> claim(
        const std::filesystem::path& data_folder);

signals:
    // Another start asked this copy to show its window.
    void show_requested();

private:
    explicit SingleInstance(const QString& lock_path);

    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tidemark::shell
