// A test program that asks a top-level window to close, as its title bar's
// close button would (WM_DELETE_WINDOW), for scripts and browser tests that
// have no window manager to ask.
//
// Usage: x11_close_helper TITLE
// Exits 0 once the request is sent, 1 when no window has that title.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_atom_t net_name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    int found = 0;
    const xcb_window_t* kids = tree ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
        auto* n = xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], net_name, utf8, 0, 256),
                                         nullptr);
        const bool match =
            n && std::string(static_cast<char*>(xcb_get_property_value(n)),
                             static_cast<size_t>(xcb_get_property_value_length(n))) == argv[1];
        std::free(n);
        if (!match) continue;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = kids[i];
        ev.type = atom(c, "WM_PROTOCOLS");
        ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, kids[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        ++found;
    }
    std::free(tree);
    xcb_flush(c);
    xcb_disconnect(c);
    return found > 0 ? 0 : 1;
}
