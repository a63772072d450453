// The page of the main window: only the program's own pages load in it.
//
// Navigation to any other origin is refused; a link the user follows to a
// web or mail address opens in the user's own browser instead, and the page
// cannot open windows of its own. The command bridge is set on this page,
// so refusing foreign origins is what keeps the bridge to our own page.
// User-interface thread only.
#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace tidemark::shell {

// True for the program's own origin, tidemark://app.
bool is_own_page(const QUrl& url);

// True for addresses that may be handed to the user's browser.
bool opens_outside(const QUrl& url);

// Hands `url` to xdg-open as a single argument; no shell is involved.
void open_outside(const QUrl& url);

class WebPage final : public QWebEnginePage {
    Q_OBJECT
  public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

}  // namespace tidemark::shell
