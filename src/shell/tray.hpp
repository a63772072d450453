// The tray icon and its menu.
//
// Where the program draws the menu itself (a tray of the older, embedding
// kind), it is drawn in the desktop's scheme (`set_dark`); where the desktop
// draws it (a tray that takes menus over the session bus), the desktop's
// own theme rules.
//
// Built on the user-interface thread from the menu entries the engine library
// describes; `apply` may be called from any thread (the tick loop calls it)
// and hands the change to the user-interface thread. Menu choices reach the
// handler given at construction, on the user-interface thread, with the
// chosen item's id; `menu_opening` says the menu is about to show, before
// any choice.
#pragma once

#include <QObject>
#include <QPalette>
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

// The menu's colours: `light` (the application's) or a dark set, with the
// text of disabled items at a contrast of at least 4.5:1 on the menu.
QPalette tray_menu_palette(bool dark, const QPalette& light);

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
    // Draws the menu in the dark scheme or the light one; user-interface
    // thread.
    void set_dark(bool dark);

    // The menu action with this id, or null; for tests and the tick loop's wiring.
    QAction* action(const std::string& id) const;
    QMenu* menu() const { return menu_; }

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
