#include "shell/notifications.hpp"

#include "shell/app_config.hpp"
#include "shell/tray.hpp"

#ifdef TIDEMARK_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#endif

namespace tidemark::shell {

Notifications::Notifications(Tray* tray, QObject* parent) : QObject(parent), tray_(tray) {}

void Notifications::notify(const std::string& title, const std::string& body) {
    const QString t = QString::fromStdString(title);
    const QString b = QString::fromStdString(body);
    QMetaObject::invokeMethod(
        this,
        [this, t, b] {
#ifdef TIDEMARK_HAVE_QTDBUS
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
            const QString entry = QString::fromUtf8(kIdentifier);
            call << QString::fromUtf8(kProductName) << 0u << entry << t << b << QStringList()
                 << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << -1;
            // Fire and forget: no bus or no service simply shows nothing.
            QDBusConnection::sessionBus().asyncCall(call);
#else
            tray_->show_message(t, b);
#endif
        },
        Qt::QueuedConnection);
}

}  // namespace tidemark::shell
