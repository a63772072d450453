#include "shell/program_icon.hpp"

#include <QGuiApplication>

#include "shell/app_config.hpp"

namespace tidemark::shell {

QIcon program_icon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void use_program_icon() {
    QGuiApplication::setWindowIcon(program_icon());
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kIdentifier));
}

}  // namespace tidemark::shell
