#include "platform/startup_notification.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tidemark {
namespace {

xcb_atom_t intern(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

std::string startup_remove_message(std::string_view id) {
    if (id.find_first_of(" \"\\") == std::string_view::npos) return "remove: ID=" + std::string(id);
    std::string out = "remove: ID=\"";
    for (char c : id) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::vector<std::array<char, 20>> startup_message_pieces(std::string_view message) {
    std::vector<std::array<char, 20>> pieces;
    // One byte more than the text, for its closing NUL.
    for (size_t at = 0; at <= message.size(); at += 20) {
        std::array<char, 20> piece{};
        message.substr(at, 20).copy(piece.data(), 20);
        pieces.push_back(piece);
    }
    return pieces;
}

void complete_startup(std::string_view id) {
    if (id.empty()) return;
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    // The messages come from a window of the sender's own, never shown.
    const xcb_window_t sender = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = intern(conn, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = intern(conn, "_NET_STARTUP_INFO");
    bool first = true;
    for (const std::array<char, 20>& piece : startup_message_pieces(startup_remove_message(id))) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = first ? begin : more;
        std::memcpy(event.data.data8, piece.data(), piece.size());
        xcb_send_event(conn, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        first = false;
    }
    xcb_destroy_window(conn, sender);
    // Waits until the server has taken every message.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    xcb_disconnect(conn);
}

}  // namespace tidemark
