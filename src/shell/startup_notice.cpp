#include "shell/startup_notice.hpp"

#include <QtGlobal>
#include <utility>

namespace tidemark::shell {
namespace {

QByteArray& kept() {
    static QByteArray id;
    return id;
}

}  // namespace

void keep_startup_id() { kept() = qgetenv("DESKTOP_STARTUP_ID"); }

QByteArray take_startup_id() { return std::exchange(kept(), QByteArray()); }

}  // namespace tidemark::shell
