#include "shell/window/window_app.hpp"

#include <QApplication>
#include <QLocalSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "shell/data_folder.hpp"
#include "shell/message_socket.hpp"
#include "shell/window/command_bridge.hpp"
#include "shell/window/main_window.hpp"
#include "shell/window/page_look.hpp"
#include "shell/window/reply_shelf.hpp"
#include "shell/window/window_control.hpp"

namespace tidemark::shell {

namespace {

// How long the window waits for the desktop's settings services, so that
// it opens in the desktop's scheme. They answer in milliseconds when they
// run; a bus that starts one may take longer, and the page follows then.
constexpr std::chrono::milliseconds kLookSettling{1000};

}  // namespace

WindowApp::~WindowApp() {
    link_->on_message({});
    link_->on_closed({});
    // The page must go before the profile it was made with.
    look_.reset();
    window_.reset();
    delete profile_;
}

std::expected<std::unique_ptr<WindowApp>, std::string> WindowApp::start(
    const QString& socket_path) {
    auto folder = data_folder_path();
    if (!folder) return std::unexpected(folder.error());
    std::unique_ptr<WindowApp> self(new WindowApp());
    self->look_ = std::make_unique<PageLook>();
    auto* socket = new QLocalSocket();
    socket->connectToServer(socket_path);
    self->link_ = new MessageSocket(socket, self.get());
    if (!socket->waitForConnected(3000) || !self->link_->peer_is_this_user()) {
        return std::unexpected("The window could not reach the running program at " +
                               socket_path.toStdString() + ".");
    }
    self->link_->send({{"hello", "window"}});

    auto shelf = std::make_shared<ReplyShelf>();
    self->profile_ =
        make_page_profile(QString::fromStdString((*folder / "web").string()), shelf, nullptr);
    auto control = std::make_shared<ShellWindowControl>();
    MessageSocket* link = self->link_;
    auto* bridge = new CommandBridge(
        [link](uint64_t call, const QString& name, const QString& args) {
            link->send(
                {{"call", call}, {"name", name.toStdString()}, {"args", args.toStdString()}});
        },
        control, [control] { control->start_move(); }, shelf);
    self->bridge_ = bridge;
    self->window_ = std::make_unique<MainWindow>(self->profile_, bridge);
    self->look_->attach(self->window_->page(), kLookSettling);
    control->attach(self->window_.get());
    connect(self->window_.get(), &MainWindow::shown_changed, self.get(), [link](bool shown) {
        link->send({{"window", shown ? "shown" : "hidden"}});
    });

    WindowApp* raw = self.get();
    link->on_message(
        [raw](const nlohmann::json& m, const QByteArray& text) { raw->on_message(m, text); });
    // Without the background there is nothing to show or to answer the page.
    link->on_closed([] { QCoreApplication::quit(); });
    return self;
}

void WindowApp::on_message(const nlohmann::json& message, const QByteArray& text) {
    const auto call = message.find("reply");
    if (call != message.end() && call->is_number_unsigned()) {
        if (!bridge_) return;
        const auto ok = message.find("ok");
        bridge_->answer(call->get<uint64_t>(),
                        ok != message.end() && ok->is_boolean() && ok->get<bool>(), text);
        return;
    }
    const std::string what = message_text(message, "do");
    if (what == "show") window_->show_main_window();
    if (what == "quit") QCoreApplication::quit();
    // The page reads the status again: a pause or resume was given elsewhere.
    if (what == "status")
        window_->page()->runJavaScript(
            QStringLiteral("window.dispatchEvent(new Event('tidemark-status'))"));
}

}  // namespace tidemark::shell
