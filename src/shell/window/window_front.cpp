#include "shell/window/window_front.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tidemark::shell {
namespace {

constexpr int kLookAgainMs = 1000;
constexpr int kLooks = 5;

bool on_screen(const QWidget& w) {
    return w.windowHandle() != nullptr && w.windowHandle()->isExposed();
}

void ask(QWidget& w) {
    // Shown in Qt's eyes but not on the screen: only a new map request
    // brings it there, and show() alone makes none.
    if (w.isVisible() && !on_screen(w)) w.hide();
    w.show();
    w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    w.raise();
    w.activateWindow();
}

// Follows one request: looks again every second until the window has had
// the focus or the looks are used up.
class FrontWatch final : public QObject {
  public:
    static constexpr const char* kName = "tidemark-front-watch";

    explicit FrontWatch(QWidget& w) : QObject(&w), window_(&w) {
        setObjectName(QString::fromLatin1(kName));
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (window_ && focused != nullptr && focused == window_->windowHandle()) finish();
        });
        connect(&timer_, &QTimer::timeout, this, &FrontWatch::look);
        timer_.start(kLookAgainMs);
    }

  private:
    void look() {
        // Hidden meanwhile (closed by the user, gone to the tray): it stays so.
        if (!window_ || !window_->isVisible() || window_->isActiveWindow() || ++looks_ > kLooks) {
            finish();
            return;
        }
        ask(*window_);
    }
    void finish() {
        timer_.stop();
        deleteLater();
    }

    QPointer<QWidget> window_;
    QTimer timer_;
    int looks_ = 0;
};

}  // namespace

void bring_to_front(QWidget& window) {
    ask(window);
    if (window.isActiveWindow()) return;
    // One watch per window: a newer request takes over the looks.
    const auto earlier = window.findChildren<QObject*>(QString::fromLatin1(FrontWatch::kName),
                                                       Qt::FindDirectChildrenOnly);
    qDeleteAll(earlier);
    new FrontWatch(window);
}

}  // namespace tidemark::shell
