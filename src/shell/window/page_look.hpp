// Keeps the page in the desktop's scheme: dark when the desktop prefers
// dark, light otherwise, followed while the window runs. The page states
// its dark set under "(prefers-color-scheme: dark)", which the web engine
// answers with light; the window's script (bridge.js, `tidemarkLook`) makes
// those rules hold while the desktop prefers dark, in place, so that a
// change keeps everything on the page (open dialogs, the selection, typed
// text).
//
// Made before the page, so the desktop's services are asked while the rest
// of the window is set up; `attach` hands the page over. A storm of changes
// reaches the page as a few (see LookFollower). User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>

#include "shell/look_follower.hpp"

class QWebEnginePage;

namespace tidemark::shell {

class PageLook final : public QObject {
    Q_OBJECT
  public:
    PageLook();

    // Gives the page the desktop's scheme, waiting up to `limit` for the
    // desktop's services' first answer, and keeps it in step from then on.
    void attach(QWebEnginePage* page, std::chrono::milliseconds limit);

  private:
    void apply(bool dark);

    QPointer<QWebEnginePage> page_;
    LookFollower look_;
};

}  // namespace tidemark::shell
