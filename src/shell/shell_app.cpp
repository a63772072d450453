#include "shell/shell_app.hpp"

#include <cstring>

#include <QApplication>
#include <QWebEngineProfile>

#include "commands/app_state.hpp"
#include "engine/background_loops.hpp"
#include "engine/engine.hpp"
#include "engine/tray_menu.hpp"
#include "online/background_steps.hpp"
#include "shell/command_runner.hpp"
#include "shell/data_folder.hpp"
#include "shell/main_window.hpp"
#include "shell/notifications.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "shell/updater_hooks.hpp"
#include "shell/window_control.hpp"

namespace tidemark::shell {

bool has_hidden_flag(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--hidden") == 0) return true;
    }
    return false;
}

ShellApp::~ShellApp() {
    // The page must go before the profile it was made with.
    window_.reset();
    delete profile_;
}

std::expected<std::unique_ptr<ShellApp>, std::string> ShellApp::start(bool hidden) {
    std::unique_ptr<ShellApp> self(new ShellApp());
    auto folder = data_folder_path();
    if (!folder) return std::unexpected(folder.error());
    self->data_folder_ = *folder;
    if (auto made = create_data_folder(self->data_folder_); !made) {
        return std::unexpected(made.error());
    }
    auto claim = SingleInstance::claim(self->data_folder_);
    if (!claim) return std::unexpected(claim.error());
    if (!*claim) return nullptr;
    self->instance_ = std::move(*claim);

    auto state = open_app_state({.data_dir = self->data_folder_,
                                 .program = startup_program(),
                                 .require_sign_in = true});
    if (!state) return std::unexpected(state.error());
    std::shared_ptr<Engine> engine = (*state)->engine;
    auto window_control = std::make_shared<ShellWindowControl>();
    (*state)->window = window_control;
    (*state)->updater = make_shell_updater(engine, (*state)->clock);
    std::shared_ptr<ApiTransport> api = (*state)->api;
    auto runner = std::make_shared<DispatchRunner>(std::move(*state));
    self->engine_ = runner->state().engine;
    self->clock_ = runner->state().clock;

    self->profile_ =
        make_page_profile(QString::fromStdString((self->data_folder_ / "web").string()), nullptr);
    self->window_ = std::make_unique<MainWindow>(self->profile_, runner);
    window_control->attach(self->window_.get());
    connect(self->instance_.get(), &SingleInstance::show_requested, self->window_.get(),
            &MainWindow::show_main_window);

    ShellApp* raw = self.get();
    self->tray_ = std::make_unique<Tray>([raw](std::string_view id) { raw->on_tray_choice(id); });
    self->notifications_ = std::make_unique<Notifications>(self->tray_.get());
    if (engine && api) {
        self->loops_ = start_background_loops(engine, *self->tray_, *self->notifications_,
                                              online_steps(engine, api));
    }

    // However the event loop ends (Quit, a termination signal, the desktop
    // session closing), the time up to that moment is stored first.
    connect(qApp, &QCoreApplication::aboutToQuit, raw, [raw] {
        static_cast<void>(raw->engine_->close_open_session(now_secs(raw->clock_)));
    });

    // Without a tray there would be no way to reach a hidden window.
    if (!hidden || !self->tray_->available() || !self->may_start_hidden()) {
        self->window_->show_main_window();
    }
    return self;
}

bool ShellApp::may_start_hidden() {
    // Only the flags are read, so the day asked about does not matter.
    const auto status = engine_->status(now_secs(clock_), 0);
    return status && status->consented && !status->needs_sign_in;
}

void ShellApp::pause(PauseLength length) {
    const Today today = take_today(clock_);
    static_cast<void>(engine_->pause(length, today.now, today.offset));
}

void ShellApp::on_tray_choice(std::string_view id) {
    switch (tray_choice(id)) {
        case TrayChoice::Open: window_->show_main_window(); break;
        // The open stretch is stored as the event loop ends (aboutToQuit).
        case TrayChoice::Quit: QApplication::exit(0); break;
        case TrayChoice::Resume: static_cast<void>(engine_->resume()); break;
        case TrayChoice::PauseTenMinutes: pause(PauseLength::TenMinutes); break;
        case TrayChoice::PauseOneHour: pause(PauseLength::OneHour); break;
        case TrayChoice::PauseUntilTomorrow: pause(PauseLength::UntilTomorrow); break;
        case TrayChoice::None: break;
    }
}

}  // namespace tidemark::shell
