// The program's entry: builds the application and hands the main thread to
// its event loop. The window's web engine runs in a process of its own.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "base/heap.hpp"
#include "platform/startup_notification.hpp"
#include "shell/app_config.hpp"
#include "shell/application.hpp"
#include "shell/shell_app.hpp"
#include "shell/single_instance.hpp"
#include "shell/startup_notice.hpp"

int main(int argc, char** argv) {
    using namespace tidemark::shell;
    tidemark::keep_heap_pad();
    const bool hidden = has_hidden_flag(argc, argv);
    auto claim = ShellApp::claim();
    if (!claim) {
        std::fprintf(stderr, "Tidemark could not start: %s\n", claim.error().c_str());
        return kStartFailed;
    }
    // Another copy runs and has been asked to show its window: the launcher
    // that started this one waits to hear that the start is over.
    if (!*claim) {
        if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) tidemark::complete_startup(id);
        return 0;
    }

    keep_startup_id();
    QApplication app(argc, argv);
    set_up_application(app);

    auto shell = ShellApp::start(std::move(*claim), hidden);
    if (!shell) {
        std::fprintf(stderr, "Tidemark could not start: %s\n", shell.error().c_str());
        return kStartFailed;
    }
    const int code = QApplication::exec();
    if (!(*shell)->end()) {
        // A command still waits on the network on a thread of its own; the
        // open stretch is stored, so end here rather than tear down what
        // that thread may still touch.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
