#include "shell/window/main_window.hpp"

#include <QCloseEvent>
#include <QFile>
#include <QHideEvent>
#include <QShowEvent>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "shell/app_config.hpp"
#include "shell/window/page_scheme.hpp"
#include "shell/window/web_page.hpp"
#include "shell/window/window_front.hpp"

namespace tidemark::shell {
namespace {

QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// qwebchannel.js and the script that defines window.tidemark, run before
// any of the page's own scripts.
QWebEngineScript bridge_script() {
    QWebEngineScript script;
    script.setName(QStringLiteral("tidemark-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                         QStringLiteral("\n") +
                         read_resource(QStringLiteral(":/bridge/bridge.js")));
    return script;
}

}  // namespace

QWebEngineProfile* make_page_profile(const QString& storage_folder,
                                     std::shared_ptr<ReplyShelf> shelf, QObject* parent) {
    auto* profile = new QWebEngineProfile(QStringLiteral("tidemark"), parent);
    profile->setPersistentStoragePath(storage_folder);
    profile->setCachePath(storage_folder + QStringLiteral("/cache"));
    profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(std::move(shelf), profile));
    return profile;
}

MainWindow::MainWindow(QWebEngineProfile* profile, QObject* bridge) {
    setWindowTitle(QString::fromUtf8(kProductName));
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(kWindowMinWidth, kWindowMinHeight);

    auto* page = new WebPage(profile, this);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    auto* channel = new QWebChannel(page);
    bridge->setParent(channel);
    channel->registerObject(QStringLiteral("tidemark"), bridge);
    page->setWebChannel(channel);
    page->scripts().insert(bridge_script());
    setPage(page);
    page->load(QUrl(QString::fromUtf8(kPageEntry)));
}

void MainWindow::show_main_window() { bring_to_front(*this); }

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWebEngineView::showEvent(event);
    emit shown_changed(true);
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWebEngineView::hideEvent(event);
    // The desktop hides a window it minimises: that window is still in use.
    if (!event->spontaneous()) emit shown_changed(false);
}

}  // namespace tidemark::shell
