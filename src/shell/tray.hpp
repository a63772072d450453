// The tray icon and its menu.
//
// Built on the user-interface thread from the menu entries the engine library
// describes; `apply` may be called from any thread (the tick loop calls it)
// and hands the change to the user-interface thread. Menu choices reach the
// handler given at construction, on the user-interface thread, with the
// chosen item's id; `menu_opening` says the menu is about to show, before
// any choice.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/tray_menu.hpp"

class QAction;
class QMenu;

namespace tidemark::shell {

// Menu texts are shown as written: "&" would otherwise mark a shortcut.
QString menu_text(const std::string& text);

QIcon tray_icon_picture(const TrayPicture& picture);

class Tray final : public QObject, public TraySink {
    Q_OBJECT
  public:
    using Handler = std::function<void(std::string_view id)>;
    Tray(Handler on_choice, QObject* parent = nullptr);
    ~Tray() override;

    // False where the desktop offers no tray.
    bool available() const;
    // At once on the user-interface thread, else handed to it.
    void apply(const TrayUpdate& update) override;
    void show_message(const QString& title, const QString& body);

    // The menu action with this id, or null; for tests and the tick loop's wiring.
    QAction* action(const std::string& id) const;

  signals:
    void menu_opening();

  private:
    void apply_now(const TrayUpdate& update);

    Handler on_choice_;
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    std::map<std::string, QAction*> actions_;
};

}  // namespace tidemark::shell
