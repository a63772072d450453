#include "shell/tray.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QThread>
#include <cmath>

#include "shell/app_config.hpp"
#include "shell/program_icon.hpp"

namespace tidemark::shell {

QString menu_text(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor mixed(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// A dark menu in the page's dark colours.
QPalette dark_palette() {
    const QColor window(0x1d, 0x20, 0x2b), base(0x16, 0x19, 0x23), text(0xe8, 0xea, 0xf2);
    QPalette p;
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase}) {
        p.setColor(role, window);
    }
    p.setColor(QPalette::Base, base);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::BrightText, QPalette::ToolTipText}) {
        p.setColor(role, text);
    }
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::Highlight, QColor(0x3b, 0x5b, 0xc4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(120));
    p.setColor(QPalette::Dark, base.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::Highlight,
                      QPalette::HighlightedText}) {
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    }
    return p;
}

}  // namespace

QPalette tray_menu_palette(bool dark, const QPalette& light) {
    QPalette p = dark ? dark_palette() : light;
    // Disabled items (the two lines that say how the day stands, and
    // choices that do not apply now) stay dimmer than the rest but
    // readable: their text is moved from the text's colour towards the
    // menu's as far as a contrast of 4.5:1 with both of the colours a style
    // may draw a menu in allows.
    const QColor text = p.color(QPalette::Active, QPalette::Text);
    const QColor window = p.color(QPalette::Active, QPalette::Window);
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    QColor dim = text;
    for (double t = 0.5; t > 0; t -= 0.05) {
        const QColor c = mixed(text, window, t);
        if (contrast(c, window) >= 4.6 && contrast(c, base) >= 4.6) {
            dim = c;
            break;
        }
    }
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, dim);
    }
    return p;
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
    set_dark(false);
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

void Tray::set_dark(bool dark) {
    // The application's palette is the light one: the style's, or the
    // desktop's where a platform theme gives it.
    menu_->setPalette(tray_menu_palette(dark, QApplication::palette()));
}

void Tray::show_message(const QString& title, const QString& body) {
    icon_->showMessage(title, body, program_icon());
}

}  // namespace tidemark::shell
