// The one window, `main`: a web view showing the program's page.
//
// Created hidden; a close request only hides it, so the program goes on in
// the tray. The page, its profile and the command channel are set up here.
// `shown_changed` tells when the window is shown or hidden, whatever did it.
// User-interface thread only.
#pragma once

#include <QWebEngineView>
#include <memory>

class QWebEngineProfile;
class QWebChannel;

namespace tidemark::shell {

class MainWindow final : public QWebEngineView {
    Q_OBJECT
  public:
    // `profile` must outlive the window; the window takes `bridge` over and
    // offers it to the page as "tidemark".
    MainWindow(QWebEngineProfile* profile, QObject* bridge);

    // Shows the window, brings it out of the minimised state, raises and
    // focuses it, and sees that it really comes back (bring_to_front).
    void show_main_window();

  signals:
    void shown_changed(bool shown);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class ReplyShelf;

// The disk-backed profile of the page, under `storage_folder`, with the
// page's files and the replies on `shelf` served from it. Its web storage
// survives a restart.
QWebEngineProfile* make_page_profile(const QString& storage_folder,
                                     std::shared_ptr<ReplyShelf> shelf, QObject* parent);

}  // namespace tidemark::shell
