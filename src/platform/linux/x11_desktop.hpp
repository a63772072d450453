// The desktop on X11, through xcb: the active window from the window
// manager's _NET_ACTIVE_WINDOW, the title from _NET_WM_NAME (else WM_NAME,
// read by its type: STRING as Latin-1, COMPOUND_TEXT through Xlib),
// the place on the screen from the window's geometry, translated to the
// root window, the owning process from _NET_WM_PID (else the X-Resource extension's
// client-id query), the executable from /proc/<pid>/exe (a sandboxed app's
// as the host sees it) and the command line from /proc/<pid>/cmdline, the
// class from WM_CLASS, the icon from _NET_WM_ICON (else the pixmap of
// WM_HINTS), the idle time from the MIT-SCREEN-SAVER extension and the
// windows from _NET_CLIENT_LIST.
//
// The instance owns one X connection, opened on first use: an Xlib display
// whose requests go through xcb, Xlib serving only to convert text. A window that
// goes away between two requests only makes that answer empty; a lost
// connection makes every answer empty until a later call reconnects; with no
// display at all every answer is empty. Not thread-safe: one instance per
// thread (the tick thread owns its own).
#pragma once

#include <memory>
#include <string>

#include "platform/desktop.hpp"

namespace tidemark {

class X11Desktop final : public Desktop {
  public:
    // `display` names the X display (":1"); empty means $DISPLAY.
    explicit X11Desktop(std::string display = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    std::optional<WindowId> foreground_window() override;
    std::u16string window_title(WindowId window) override;
    std::optional<uint32_t> window_process(WindowId window) override;
    std::optional<std::u16string> process_image_path(uint32_t pid) override;
    std::optional<WindowClass> window_class(WindowId window) override;
    std::optional<IconBitmap> window_icon(WindowId window) override;
    std::optional<std::vector<std::string>> process_command_line(uint32_t pid) override;
    std::optional<WindowRect> window_rect(WindowId window) override;
    std::vector<WindowId> visible_windows() override;
    std::optional<InputTicks> input_ticks() override;

  private:
    struct Connection;
    // The live connection, reconnecting when there is none or it has failed;
    // null when the display cannot be reached.
    Connection* connection();
    // Drops the connection when a request found it broken.
    void check_connection();

    std::string display_;
    std::unique_ptr<Connection> conn_;
};

}  // namespace tidemark
