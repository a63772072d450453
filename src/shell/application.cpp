#include "shell/application.hpp"

#include <QGuiApplication>
#include <QLoggingCategory>

#include "base/version.hpp"
#include "shell/app_config.hpp"
#include "shell/program_icon.hpp"
#include "shell/termination.hpp"

namespace tidemark::shell {

void set_up_application(QGuiApplication& app) {
    // The framework's informational messages (the web engine's whole set-up,
    // for one) are for those who ask: QT_LOGGING_RULES, the user's own,
    // comes after these rules and wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.info=false"));
    // The identifier as the application's name keeps the web engine's own
    // folders inside the data folder.
    QGuiApplication::setApplicationName(QString::fromUtf8(kIdentifier));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(
        program_version().data(), static_cast<qsizetype>(program_version().size())));
    use_program_icon();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    quit_on_termination_signals(app);
}

}  // namespace tidemark::shell
