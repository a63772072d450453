#include "shell/window/page_look.hpp"

#include <QColor>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace tidemark::shell {

namespace {

const QString kLookScript = QStringLiteral("tidemark-look");

// The page's own background in each scheme, so that a window shown before
// the page has painted is already in its colour.
const QColor kLightBackground(0xf4, 0xf5, 0xfb);
const QColor kDarkBackground(0x0b, 0x0d, 0x16);

QString look_call(bool dark) {
    return QStringLiteral("window.tidemarkLook && window.tidemarkLook(%1);")
        .arg(dark ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace

PageLook::PageLook() : look_([this](bool dark) { apply(dark); }) {}

void PageLook::attach(QWebEnginePage* page, std::chrono::milliseconds limit) {
    page_ = page;
    look_.apply_current(limit);
}

void PageLook::apply(bool dark) {
    if (!page_) return;
    page_->setBackgroundColor(dark ? kDarkBackground : kLightBackground);
    // For the page as it is now, and for every load of it from now on.
    QWebEngineScriptCollection& scripts = page_->scripts();
    for (const QWebEngineScript& old : scripts.find(kLookScript)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(kLookScript);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(look_call(dark));
    scripts.insert(script);
    page_->runJavaScript(look_call(dark));
}

}  // namespace tidemark::shell
