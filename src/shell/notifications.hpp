// Desktop notifications through the session bus's notification service,
// or through the tray's balloon where the program is built without D-Bus.
// A missing service is ignored. `notify` may be called from any thread.
#pragma once

#include <QObject>

#include "engine/tray_menu.hpp"

namespace tidemark::shell {

class Tray;

class Notifications final : public QObject, public Notifier {
    Q_OBJECT
  public:
    explicit Notifications(Tray* tray, QObject* parent = nullptr);
    void notify(const std::string& title, const std::string& body) override;

  private:
    Tray* tray_;
};

}  // namespace tidemark::shell
