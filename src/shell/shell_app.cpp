#include "shell/shell_app.hpp"

#include <QApplication>
#include <cstring>

#include "base/time.hpp"
#include "capture/picture_process.hpp"
#include "commands/app_state.hpp"
#include "engine/background_loops.hpp"
#include "engine/engine.hpp"
#include "engine/engine_ticks.hpp"
#include "engine/tray_menu.hpp"
#include "online/background_steps.hpp"
#include "shell/app_config.hpp"
#include "shell/command_runner.hpp"
#include "shell/data_folder.hpp"
#include "shell/look_follower.hpp"
#include "shell/notifications.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "shell/updater_hooks.hpp"
#include "shell/window_host.hpp"

namespace tidemark::shell {

bool has_hidden_flag(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--hidden") == 0) return true;
    }
    return false;
}

ShellApp::~ShellApp() { end(); }

bool ShellApp::end() {
    // No command may still run on the engine when the loops and the tray go.
    if (!window_) return true;
    const bool all_ended = window_->end(std::chrono::seconds(3));
    window_.reset();
    return all_ended;
}

std::expected<std::unique_ptr<SingleInstance>, std::string> ShellApp::claim() {
    auto folder = data_folder_path();
    if (!folder) return std::unexpected(folder.error());
    if (auto made = create_data_folder(*folder); !made) return std::unexpected(made.error());
    return SingleInstance::claim(*folder);
}

std::expected<std::unique_ptr<ShellApp>, std::string> ShellApp::start(
    std::unique_ptr<SingleInstance> claim, bool hidden) {
    std::unique_ptr<ShellApp> self(new ShellApp());
    self->data_folder_ = claim->data_folder();
    self->instance_ = std::move(claim);
    if (auto listening = self->instance_->listen(); !listening) {
        return std::unexpected(listening.error());
    }

    auto state = open_app_state(
        {.data_dir = self->data_folder_, .program = startup_program(), .require_sign_in = true});
    if (!state) return std::unexpected(state.error());
    std::shared_ptr<Engine> engine = (*state)->engine;
    (*state)->updater = make_shell_updater(engine, (*state)->clock);
    std::shared_ptr<ApiTransport> api = (*state)->api;
    auto runner = std::make_shared<DispatchRunner>(std::move(*state));
    self->engine_ = runner->state().engine;
    self->clock_ = runner->state().clock;

    ShellApp* raw = self.get();
    self->window_ = std::make_unique<WindowHost>(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kWindowProgram),
        self->instance_->socket_path(), runner, window_keep_time());
    connect(self->instance_.get(), &SingleInstance::show_requested, self->window_.get(),
            &WindowHost::show);
    connect(self->instance_.get(), &SingleInstance::window_arrived, self->window_.get(),
            &WindowHost::adopt);

    self->tray_ = std::make_unique<Tray>([raw](std::string_view id) { raw->on_tray_choice(id); });
    connect(self->tray_.get(), &Tray::menu_opening, self->window_.get(), &WindowHost::prepare);
    // A pause or resume given in the window shows in the tray at once; the
    // menu shows the state as it is whenever it opens.
    connect(self->window_.get(), &WindowHost::status_changed, raw,
            [raw] { raw->show_status(false); });
    connect(self->tray_.get(), &Tray::menu_opening, raw, [raw] { raw->show_status(false); });
    Tray* tray = self->tray_.get();
    self->tray_look_ = std::make_unique<LookFollower>([tray](bool dark) { tray->set_dark(dark); });
    // What the desktop's files say at once; its services' answer follows.
    self->tray_look_->apply_current(std::chrono::milliseconds(0));
    self->notifications_ = std::make_unique<Notifications>(self->tray_.get());
    if (engine && api) {
        CaptureParts capture;
        capture.pictures = std::make_shared<ChildPictureDecoder>(
            (QCoreApplication::applicationDirPath() + QLatin1Char('/') +
             QLatin1String(kPictureProgram))
                .toStdString());
        self->loops_ = start_background_loops(engine, *self->tray_, *self->notifications_,
                                              online_steps(engine, api), std::move(capture));
    }

    // However the event loop ends (Quit, a termination signal, the desktop
    // session closing), the time up to that moment is stored first.
    connect(qApp, &QCoreApplication::aboutToQuit, raw,
            [raw] { static_cast<void>(raw->engine_->close_open_session(now_secs(raw->clock_))); });

    // Without a tray there would be no way to reach a hidden window.
    if (!hidden || !self->tray_->available() || !self->may_start_hidden()) {
        self->window_->show();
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

void ShellApp::show_status(bool tell_window) {
    const Today today = take_today(clock_);
    if (auto status = engine_->status(today.now, local_day_start(today.now, today.offset)))
        tray_->apply(tray_update_for(*status, live_status_line(*engine_)));
    if (tell_window) window_->tell_status_changed();
}

void ShellApp::on_tray_choice(std::string_view id) {
    const TrayChoice choice = tray_choice(id);
    switch (choice) {
        case TrayChoice::Open:
            window_->show();
            break;
        // The open stretch is stored as the event loop ends (aboutToQuit).
        case TrayChoice::Quit:
            QApplication::exit(0);
            break;
        case TrayChoice::Resume:
            static_cast<void>(engine_->resume());
            break;
        case TrayChoice::PauseTenMinutes:
            pause(PauseLength::TenMinutes);
            break;
        case TrayChoice::PauseOneHour:
            pause(PauseLength::OneHour);
            break;
        case TrayChoice::PauseUntilTomorrow:
            pause(PauseLength::UntilTomorrow);
            break;
        case TrayChoice::None:
            break;
    }
    if (choice == TrayChoice::Resume || choice == TrayChoice::PauseTenMinutes ||
        choice == TrayChoice::PauseOneHour || choice == TrayChoice::PauseUntilTomorrow)
        show_status(true);
}

}  // namespace tidemark::shell
