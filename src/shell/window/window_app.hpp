// The window's process: the page, its web engine and the bridge, started by
// the background process when the window is wanted.
//
// `WindowApp::start` runs once on the user-interface thread after the
// QApplication exists. It reaches the background process over its private
// socket, builds the page's profile and the window (hidden) and carries the
// page's commands to the background and their answers back. The background
// says when to show the window and when to end; when the background goes,
// this process ends too. It tells the background each time the window is
// shown or hidden. User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

class QWebEngineProfile;

namespace tidemark::shell {

class CommandBridge;
class MainWindow;
class MessageSocket;
class PageLook;

class WindowApp final : public QObject {
    Q_OBJECT
  public:
    ~WindowApp() override;

    // The running window process, or the sentence saying why it cannot run.
    static std::expected<std::unique_ptr<WindowApp>, std::string> start(const QString& socket_path);

  private:
    WindowApp() = default;
    void on_message(const nlohmann::json& message, const QByteArray& text);

    MessageSocket* link_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    std::unique_ptr<PageLook> look_;
    std::unique_ptr<MainWindow> window_;
    QPointer<CommandBridge> bridge_;
};

}  // namespace tidemark::shell
