#include "shell/window_host.hpp"

#include <QProcess>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "shell/message_socket.hpp"
#include "shell/startup_notice.hpp"

namespace tidemark::shell {

// Lets the lanes' workers hand answers to the host while it lives.
struct ReplyGate {
    std::mutex mutex;
    WindowHost* host = nullptr;
};

std::chrono::milliseconds window_keep_time() {
    const char* text = std::getenv("TIDEMARK_WINDOW_KEEP_SECS");
    unsigned secs = 0;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        const auto [at, ec] = std::from_chars(text, end, secs);
        if (ec == std::errc() && at == end && at != text) return std::chrono::seconds(secs);
    }
    return std::chrono::minutes(1);
}

WindowHost::WindowHost(QString program, QString socket_path, std::shared_ptr<CommandRunner> runner,
                       std::chrono::milliseconds keep_hidden, QObject* parent)
    : QObject(parent),
      program_(std::move(program)),
      socket_path_(std::move(socket_path)),
      lanes_(std::move(runner)),
      gate_(std::make_shared<ReplyGate>()) {
    gate_->host = this;
    keep_.setSingleShot(true);
    keep_.setInterval(keep_hidden);
    connect(&keep_, &QTimer::timeout, this, &WindowHost::retire);
}

WindowHost::~WindowHost() {
    end(std::chrono::seconds(5));
    std::lock_guard lock(gate_->mutex);
    gate_->host = nullptr;
}

void WindowHost::show() {
    if (link_ != nullptr && !retiring_) {
        keep_.stop();
        link_->send({{"do", "show"}});
        return;
    }
    want_show_ = true;
    if (process_ == nullptr) start_process();
}

void WindowHost::prepare() {
    if (process_ == nullptr) start_process();
}

void WindowHost::start_process() {
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process_, &QProcess::finished, this, &WindowHost::on_finished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) on_finished();
    });
    ++generation_;
    // The first window answers the launcher that started the program.
    if (const QByteArray id = take_startup_id(); !id.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLocal8Bit(id));
        process_->setProcessEnvironment(env);
    }
    process_->start(program_, {QStringLiteral("--socket"), socket_path_});
}

void WindowHost::adopt(MessageSocket* link) {
    if (process_ == nullptr || link_ != nullptr || link->peer_pid() != process_->processId()) {
        link->deleteLater();
        return;
    }
    link_ = link;
    link->setParent(this);
    link->on_message([this](const nlohmann::json& m, const QByteArray&) { on_message(m); });
    link->on_closed([this, link] {
        if (link_ == link) link_ = nullptr;
        link->deleteLater();
    });
    if (want_show_) {
        want_show_ = false;
        link->send({{"do", "show"}});
    } else {
        keep_.start();
    }
}

void WindowHost::on_message(const nlohmann::json& message) {
    const auto call = message.find("call");
    if (call != message.end() && call->is_number_unsigned()) {
        const std::string name = message_text(message, "name");
        const bool changes_status = name == "pause" || name == "resume" || name == "accept_consent";
        auto done = [gate = gate_, generation = generation_, call = call->get<uint64_t>(),
                     changes_status](CommandAnswer answer) {
            std::lock_guard lock(gate->mutex);
            WindowHost* host = gate->host;
            if (host == nullptr) return;
            QMetaObject::invokeMethod(
                host,
                [host, generation, call, changes_status, answer = std::move(answer)] {
                    if (changes_status && answer.ok) emit host->status_changed();
                    if (host->link_ == nullptr || host->generation_ != generation) return;
                    host->link_->send({{"reply", call}, {"ok", answer.ok}}, answer.text);
                },
                Qt::QueuedConnection);
        };
        lanes_.submit(name, message_text(message, "args"), std::move(done));
        return;
    }
    const std::string window = message_text(message, "window");
    if (window == "hidden") keep_.start();
    if (window == "shown") keep_.stop();
}

void WindowHost::tell_status_changed() {
    if (link_ != nullptr && !retiring_) link_->send({{"do", "status"}});
}

void WindowHost::retire() {
    if (link_ == nullptr || retiring_) return;
    retiring_ = true;
    link_->send({{"do", "quit"}});
    // A window that does not end would keep every later show waiting.
    QTimer::singleShot(std::chrono::seconds(10), process_, [p = process_] { p->kill(); });
}

void WindowHost::on_finished() {
    if (process_ == nullptr) return;
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    if (link_ != nullptr) {
        link_->on_message({});
        link_->deleteLater();
        link_ = nullptr;
    }
    keep_.stop();
    const bool again = retiring_ && want_show_;
    retiring_ = false;
    want_show_ = false;
    if (again) show();
}

bool WindowHost::end(std::chrono::milliseconds limit) {
    keep_.stop();
    if (process_ != nullptr) {
        QProcess* p = process_;
        p->disconnect(this);
        if (link_ != nullptr && link_->connected()) {
            link_->send({{"do", "quit"}});
            link_->flush();
        } else {
            p->terminate();
        }
        if (!p->waitForFinished(static_cast<int>(limit.count()))) {
            p->kill();
            p->waitForFinished(1000);
        }
        process_ = nullptr;
        delete p;
    }
    return lanes_.stop(limit);
}

}  // namespace tidemark::shell
