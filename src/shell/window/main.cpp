// The window's process: prepares the web engine, reaches the running
// program and hands the main thread to the event loop. The background
// process starts it as `tidemark-window --socket PATH`.
#include <unistd.h>

#include <QApplication>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/app_config.hpp"
#include "shell/application.hpp"
#include "shell/window/page_scheme.hpp"
#include "shell/window/window_app.hpp"

namespace {

// The web engine's sandbox refuses to run as root; only then is it turned off.
void allow_web_engine_as_root() {
    if (::geteuid() != 0) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The page is a form: drawn in software it needs no GL driver, and this
// process then never loads one. A driver's start (a software one such as
// llvmpipe where there is no GPU, a real one elsewhere) is a good part of
// the time the window takes to open, and its libraries a good part of the
// window's memory. A user who sets either variable keeps their choice.
class SoftwareDrawing {
  public:
    SoftwareDrawing() {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        // The web engine makes a GL context to share at the application's
        // start even when it will not draw with it; with no GL on the display
        // connection it makes none.
        set_here_ = qEnvironmentVariableIsEmpty(kGlIntegration);
        if (set_here_) {
            qputenv(kGlIntegration, "none");
            previous_handler_ = qInstallMessageHandler(drop_gl_complaints);
        }
    }
    // Once the display is open: programs this one starts (the browser for a
    // link) get the environment as it was.
    void display_opened() {
        if (set_here_) qunsetenv(kGlIntegration);
    }

  private:
    static constexpr const char* kGlIntegration = "QT_XCB_GL_INTEGRATION";

    // The framework still tries GL once and says, as a warning, that there
    // is none: at the application's start for its shared context, and when
    // the web engine sets up its drawing. Both are what was chosen here, not
    // faults, so they are left out; every other message passes.
    static void drop_gl_complaints(QtMsgType type, const QMessageLogContext& context,
                                   const QString& message) {
        static const QString kChosen[] = {
            QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context, neither GLX "
                           "nor EGL are enabled"),
            QStringLiteral("No suitable graphics backend found"),
        };
        if (type == QtWarningMsg &&
            std::ranges::find(kChosen, message.trimmed()) != std::end(kChosen)) {
            return;
        }
        if (previous_handler_) {
            previous_handler_(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    }

    static inline QtMessageHandler previous_handler_ = nullptr;
    bool set_here_ = false;
};

const char* socket_argument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--socket") == 0) return argv[i + 1];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tidemark::shell;
    const char* socket = socket_argument(argc, argv);
    if (socket == nullptr) {
        std::fprintf(stderr,
                     "The Tidemark window is opened by the program itself: start tidemark.\n");
        return kStartFailed;
    }
    allow_web_engine_as_root();
    register_page_scheme();
    SoftwareDrawing drawing;

    QApplication app(argc, argv);
    drawing.display_opened();
    set_up_application(app);

    auto window = WindowApp::start(QString::fromLocal8Bit(socket));
    if (!window) {
        std::fprintf(stderr, "The Tidemark window could not open: %s\n", window.error().c_str());
        return kStartFailed;
    }
    return QApplication::exec();
}
