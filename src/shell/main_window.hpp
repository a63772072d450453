// The one window, `main`: a web view showing the program's page.
//
// Created hidden; a close request only hides it, so the program goes on in
// the tray. The page, its profile and the command channel are set up here.
// User-interface thread only.
#pragma once

#include <memory>

#include <QWebEngineView>

#include "shell/command_runner.hpp"

class QWebEngineProfile;
class QWebChannel;

namespace tidemark::shell {

class CommandBridge;

class MainWindow final : public QWebEngineView {
    Q_OBJECT
public:
    // `profile` must outlive the window.
    MainWindow(QWebEngineProfile* profile, std::shared_ptr<CommandRunner> runner);

    // Shows the window, brings it out of the minimised state and focuses it.
    void show_main_window();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The disk-backed profile of the page, under `storage_folder`, with the
// page's files served from it. Its web storage survives a restart.
QWebEngineProfile* make_page_profile(const QString& storage_folder, QObject* parent);

}  // namespace tidemark::shell
