#include "shell/window/web_page.hpp"

#include <QProcess>
#include <QWebEngineNewWindowRequest>

#include "shell/app_config.hpp"

namespace tidemark::shell {

bool is_own_page(const QUrl& url) {
    return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost) &&
           url.port() == -1 && url.userInfo().isEmpty();
}

bool opens_outside(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             scheme == QLatin1String("mailto"));
}

void open_outside(const QUrl& url) {
    if (!opens_outside(url)) return;
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // Not opening the requested window is how a new window is refused; a
    // link meant for one goes to the browser when the user asked for it.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) {
                if (request.isUserInitiated()) open_outside(request.requestedUrl());
            });
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (is_own_page(url)) return true;
    if (is_main_frame && type == NavigationTypeLinkClicked) open_outside(url);
    return false;
}

}  // namespace tidemark::shell
