#include "shell/updater_hooks.hpp"

#include <QCoreApplication>

#include "base/version.hpp"
#include "engine/engine.hpp"
#include "shell/app_config.hpp"
#include "update/updater.hpp"

namespace tidemark::shell {
namespace {

std::filesystem::path executable() { return QCoreApplication::applicationFilePath().toStdString(); }

}  // namespace

std::shared_ptr<update::Updater> make_shell_updater(std::shared_ptr<Engine> engine,
                                                    CommandClock clock) {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());

    update::UpdaterHooks hooks;
    hooks.store_open_stretch = [engine, clock] {
        if (engine) static_cast<void>(engine->close_open_session(now_secs(clock)));
    };
    // Quitting runs the same orderly end as the tray's Quit; the new release
    // starts once this process is gone.
    hooks.end_program = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    return update::make_updater(executable(), program_version(), std::move(arguments),
                                std::move(hooks));
}

std::filesystem::path startup_program() {
    const auto exe = executable();
    if (auto installation = update::find_installation(exe)) return installation->launcher();
    return exe;
}

}  // namespace tidemark::shell
