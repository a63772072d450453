// The program's entry: prepares the web engine, builds the application and
// hands the main thread to its event loop.
#include <unistd.h>

#include <cstdio>

#include <QApplication>

#include "shell/app_config.hpp"
#include "shell/page_scheme.hpp"
#include "shell/shell_app.hpp"
#include "shell/termination.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    using namespace tidemark::shell;
    const bool hidden = has_hidden_flag(argc, argv);
    allow_web_engine_as_root();
    register_page_scheme();

    QApplication app(argc, argv);
    // The identifier as the application's name keeps the web engine's own
    // folders inside the data folder.
    QApplication::setApplicationName(QString::fromUtf8(kIdentifier));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    QApplication::setQuitOnLastWindowClosed(false);
    quit_on_termination_signals(app);

    auto shell = ShellApp::start(hidden);
    if (!shell) {
        std::fprintf(stderr, "Tidemark could not start: %s\n", shell.error().c_str());
        return kStartFailed;
    }
    if (!*shell) return 0;
    return QApplication::exec();
}
