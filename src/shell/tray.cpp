#include "shell/tray.hpp"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QThread>

#include "shell/app_config.hpp"
#include "shell/program_icon.hpp"

namespace tidemark::shell {

QString menu_text(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QIcon tray_icon_picture(const TrayPicture& picture) {
    const QImage image(picture.data(), kTrayIconSize, kTrayIconSize, kTrayIconSize * 4,
                       QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

Tray::Tray(Handler on_choice, QObject* parent)
    : QObject(parent), on_choice_(std::move(on_choice)), menu_(new QMenu()) {
    const auto add = [this](QMenu* into, const TrayMenuEntry& e) {
        QAction* a = into->addAction(menu_text(e.text));
        a->setEnabled(e.enabled);
        actions_[e.id] = a;
        connect(a, &QAction::triggered, this, [this, id = e.id] { on_choice_(id); });
    };
    for (const TrayMenuEntry& e : initial_tray_menu()) {
        switch (e.kind) {
            case TrayMenuEntry::Kind::Item:
                add(menu_, e);
                break;
            case TrayMenuEntry::Kind::Separator:
                menu_->addSeparator();
                break;
            case TrayMenuEntry::Kind::Submenu: {
                QMenu* sub = menu_->addMenu(menu_text(e.text));
                sub->setEnabled(e.enabled);
                for (const TrayMenuEntry& c : e.children) add(sub, c);
                break;
            }
        }
    }
    icon_ = new QSystemTrayIcon(tray_icon_picture(draw_tray_icon(TrayIconState::Off)), this);
    icon_->setToolTip(QString::fromUtf8(kProductName));
    icon_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &Tray::menu_opening);
    // The menu opens on a left click too.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    icon_->show();
}

Tray::~Tray() { delete menu_; }

bool Tray::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QAction* Tray::action(const std::string& id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void Tray::apply(const TrayUpdate& update) {
    if (QThread::currentThread() == thread()) {
        apply_now(update);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, update] { apply_now(update); }, Qt::QueuedConnection);
}

void Tray::apply_now(const TrayUpdate& update) {
    icon_->setIcon(tray_icon_picture(update.picture));
    icon_->setToolTip(QString::fromStdString(update.tooltip));
    actions_.at("status")->setText(menu_text(update.status_text));
    actions_.at("live")->setText(menu_text(update.live_text));
    actions_.at("resume")->setEnabled(update.resume_enabled);
    for (const char* id : {"pause-10min", "pause-1hour", "pause-tomorrow"}) {
        actions_.at(id)->setEnabled(update.pause_enabled);
    }
}

void Tray::show_message(const QString& title, const QString& body) {
    icon_->showMessage(title, body, program_icon());
}

}  // namespace tidemark::shell
