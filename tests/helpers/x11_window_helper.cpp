// A test program that shows one X window with a given title and makes it the
// active window, so that tests can sample a known program and title.
//
// Usage: x11_window_helper TITLE [--no-pid | --hidden]
// Prints "ready <window id>" once the server has the window, then keeps the
// window until its standard input closes.
//
// Xvfb runs no window manager, so nobody else maintains _NET_ACTIVE_WINDOW
// and _NET_CLIENT_LIST: this program sets both on the root window itself,
// as a window manager would after mapping the window. With --no-pid it sets
// no _NET_WM_PID, so the owner must be found through the X-Resource query.
// With --hidden it sets no _NET_WM_PID either, never maps its window and
// leaves the root window alone: a program in the background.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x11_window_helper TITLE [--no-pid]\n");
        return 2;
    }
    std::string title = argv[1];
    bool hidden = argc > 2 && std::strcmp(argv[2], "--hidden") == 0;
    bool set_pid = !hidden && !(argc > 2 && std::strcmp(argv[2], "--no-pid") == 0);

    int screen_num = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_num);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x11_window_helper: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_num; ++i) xcb_screen_next(&it);
    xcb_window_t root = it.data->root;

    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);

    xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), utf8, 8, title.size(),
                        title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        title.size(), title.data());
    if (set_pid) {
        uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
    }
    if (!hidden) {
        xcb_map_window(c, w);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, 1, &w);
    }

    // A round trip: every request above has been handled once this returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready %u\n", static_cast<unsigned>(w));
    std::fflush(stdout);

    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    xcb_disconnect(c);
    return 0;
}
