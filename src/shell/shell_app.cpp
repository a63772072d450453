#include "shell/shell_app.hpp"

#include <cstring>

#include <QApplication>
#include <QWebEngineProfile>

#include "commands/app_state.hpp"
#include "engine/tray_menu.hpp"
#include "shell/command_runner.hpp"
#include "shell/data_folder.hpp"
#include "shell/main_window.hpp"
#include "shell/notifications.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"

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
                                 .program = QCoreApplication::applicationFilePath().toStdString(),
                                 .require_sign_in = true});
    if (!state) return std::unexpected(state.error());
    auto runner = std::make_shared<DispatchRunner>(std::move(*state));

    self->profile_ =
        make_page_profile(QString::fromStdString((self->data_folder_ / "web").string()), nullptr);
    self->window_ = std::make_unique<MainWindow>(self->profile_, runner);
    connect(self->instance_.get(), &SingleInstance::show_requested, self->window_.get(),
            &MainWindow::show_main_window);

    ShellApp* raw = self.get();
    self->tray_ = std::make_unique<Tray>([raw](std::string_view id) { raw->on_tray_choice(id); });
    self->notifications_ = std::make_unique<Notifications>(self->tray_.get());

    // Without a tray there would be no way to reach a hidden window.
    if (!hidden || !self->tray_->available()) self->window_->show_main_window();
    return self;
}

void ShellApp::on_tray_choice(std::string_view id) {
    switch (tray_choice(id)) {
        case TrayChoice::Open: window_->show_main_window(); break;
        case TrayChoice::Quit: QApplication::exit(0); break;
        case TrayChoice::Resume:
        case TrayChoice::PauseTenMinutes:
        case TrayChoice::PauseOneHour:
        case TrayChoice::PauseUntilTomorrow:
        case TrayChoice::None: break;
    }
}

}  // namespace tidemark::shell
