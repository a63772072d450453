#include "platform/linux/x11_desktop.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "base/text.hpp"
#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/sandbox_paths.hpp"
#include "platform/linux/window_pictures.hpp"

namespace tidemark {

namespace {

// Titles longer than this many bytes are cut when read; it is far beyond the
// 511 UTF-16 units that capture keeps, and bounds what a window can make us
// copy on every tick.
constexpr uint32_t kMaxTitleWords = 4096;  // 16 KiB

// xcb hands replies and errors over as malloc'd blocks.
template <typename T>
struct Freed {
    T* p = nullptr;
    ~Freed() { std::free(p); }
    Freed() = default;
    explicit Freed(T* q) : p(q) {}
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

std::u16string latin1_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Xlib ends the whole program when it finds a connection broken, unless
// the broken connection's handlers return. Ours do, for the displays this
// file opened; a lost display then only empties the answers until the
// connection is made again. Other displays in the process (the shell's)
// keep the handler they had.
std::mutex g_ours_mutex;
std::set<Display*> g_ours;
XIOErrorHandler g_previous_io_handler = nullptr;

int io_error(Display* dpy) {
    {
        std::lock_guard lock(g_ours_mutex);
        if (g_ours.contains(dpy)) return 0;
    }
    return g_previous_io_handler ? g_previous_io_handler(dpy) : 0;
}

void keep_running(Display*, void*) {}

Display* open_display(const std::string& name) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previous_io_handler = XSetIOErrorHandler(io_error); });
    Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!dpy) return nullptr;
    XSetIOErrorExitHandler(dpy, keep_running, nullptr);
    // Events, were there any, stay with xcb: Xlib only converts text here.
    XSetEventQueueOwner(dpy, XCBOwnsEventQueue);
    std::lock_guard lock(g_ours_mutex);
    g_ours.insert(dpy);
    return dpy;
}

void close_display(Display* dpy) {
    XCloseDisplay(dpy);
    std::lock_guard lock(g_ours_mutex);
    g_ours.erase(dpy);
}

// A title property's text: UTF8_STRING as UTF-8, STRING as Latin-1, and
// COMPOUND_TEXT (or a locale's own encoding) through Xlib's conversion.
// Text that cannot be converted is read as UTF-8, bad bytes replaced.
std::u16string title_text(Display* dpy, xcb_atom_t utf8_string, xcb_atom_t type,
                          const std::string& bytes) {
    if (type == XCB_ATOM_STRING) return latin1_to_utf16(bytes);
    if (type == utf8_string || bytes.empty()) return utf8_to_utf16(bytes);
    std::string copy = bytes;
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()), type, 8,
                           static_cast<unsigned long>(copy.size())};
    char** list = nullptr;
    int count = 0;
    int status = Xutf8TextPropertyToTextList(dpy, &property, &list, &count);
    if (status < 0 || !list) return utf8_to_utf16(bytes);
    // A list of several strings (separated by NULs in the property) reads
    // as one title.
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text.push_back(' ');
        text += list[i];
    }
    XFreeStringList(list);
    return utf8_to_utf16(text);
}

uint32_t monotonic_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like the tick counter it stands for
}

// Writing to a server that has just gone away raises SIGPIPE, whose default
// action ends the whole program. For the length of one call the signal is
// held back on this thread and, when the call raised it, taken away again.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            struct timespec now {};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool was_pending_ = false;
};

}  // namespace

struct X11Desktop::Connection {
    Display* dpy = nullptr;
    xcb_connection_t* xcb = nullptr;  // dpy's own
    xcb_ewmh_connection_t ewmh{};
    bool ewmh_ready = false;
    int screen = 0;
    xcb_window_t root = 0;
    bool screensaver = false;
    bool resource = false;

    ~Connection() {
        if (ewmh_ready) xcb_ewmh_connection_wipe(&ewmh);
        if (dpy) close_display(dpy);
    }

    // A property's bytes and type; nothing when the window has gone or the
    // property is unset.
    // The window's map state; nothing when it does not exist. The root may
    // name a window that is gone, and the server would still answer some
    // questions about its id.
    std::optional<uint8_t> map_state(xcb_window_t window) {
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), &error));
        std::free(error);
        if (!reply) return std::nullopt;
        return reply.p->map_state;
    }

    std::optional<std::pair<std::string, xcb_atom_t>> property(xcb_window_t window, xcb_atom_t name,
                                                               xcb_atom_t type, uint32_t words) {
        xcb_get_property_cookie_t cookie = xcb_get_property(xcb, 0, window, name, type, 0, words);
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(xcb, cookie, &error));
        std::free(error);
        if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
        if (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type) return std::nullopt;
        int len = xcb_get_property_value_length(reply.p);
        if (len < 0) return std::nullopt;
        const char* data = static_cast<const char*>(xcb_get_property_value(reply.p));
        return std::pair{std::string(data, static_cast<size_t>(len)), reply->type};
    }
};

X11Desktop::X11Desktop(std::string display) : display_(std::move(display)) {}

X11Desktop::~X11Desktop() = default;

X11Desktop::Connection* X11Desktop::connection() {
    if (conn_ && !xcb_connection_has_error(conn_->xcb)) return conn_.get();
    conn_.reset();
    auto c = std::make_unique<Connection>();
    c->dpy = open_display(display_);
    if (!c->dpy) return nullptr;
    c->xcb = XGetXCBConnection(c->dpy);
    c->screen = DefaultScreen(c->dpy);
    if (xcb_connection_has_error(c->xcb)) return nullptr;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c->xcb));
    for (int i = 0; i < c->screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return nullptr;
    c->root = it.data->root;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c->xcb, &c->ewmh);
    if (!xcb_ewmh_init_atoms_replies(&c->ewmh, cookies, nullptr)) return nullptr;
    c->ewmh_ready = true;

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c->xcb, &xcb_screensaver_id);
    c->screensaver = ext != nullptr && ext->present;
    ext = xcb_get_extension_data(c->xcb, &xcb_res_id);
    c->resource = ext != nullptr && ext->present;
    if (xcb_connection_has_error(c->xcb)) return nullptr;
    conn_ = std::move(c);
    return conn_.get();
}

void X11Desktop::check_connection() {
    if (conn_ && xcb_connection_has_error(conn_->xcb)) conn_.reset();
}

std::optional<WindowId> X11Desktop::foreground_window() {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return std::nullopt;
    auto value = c->property(c->root, c->ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1);
    check_connection();
    if (!value || value->first.size() < 4) return std::nullopt;
    uint32_t window = 0;
    value->first.copy(reinterpret_cast<char*>(&window), 4);
    if (window == 0 || c->map_state(window) != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    return window;
}

std::u16string X11Desktop::window_title(WindowId window) {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return {};
    auto w = static_cast<xcb_window_t>(window);
    std::u16string title;
    if (auto name = c->property(w, c->ewmh._NET_WM_NAME, c->ewmh.UTF8_STRING, kMaxTitleWords)) {
        title = utf8_to_utf16(name->first);
    } else if (auto legacy =
                   c->property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxTitleWords)) {
        title = title_text(c->dpy, c->ewmh.UTF8_STRING, legacy->second, legacy->first);
    }
    check_connection();
    return title;
}

std::optional<uint32_t> X11Desktop::window_process(WindowId window) {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return std::nullopt;
    auto w = static_cast<xcb_window_t>(window);
    std::optional<uint32_t> pid;
    if (auto value = c->property(w, c->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
        value && value->first.size() >= 4) {
        uint32_t p = 0;
        value->first.copy(reinterpret_cast<char*>(&p), 4);
        if (p != 0) pid = p;
    }
    if (!pid && c->resource) {
        // The server knows the process of a local client that set no _NET_WM_PID.
        xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto cookie = xcb_res_query_client_ids(c->xcb, 1, &spec);
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(c->xcb, cookie, &error));
        std::free(error);
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.p); it.rem > 0;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    uint32_t p = *xcb_res_client_id_value_value(it.data);
                    if (p != 0) pid = p;
                    break;
                }
            }
        }
        // The server answers by the client bits of the id, also for a window
        // that is gone and whose client slot another program has taken
        // since: only a window that still exists after the answer is that
        // program's.
        if (pid && !c->map_state(w)) pid.reset();
    }
    check_connection();
    return pid;
}

std::optional<std::u16string> X11Desktop::process_image_path(uint32_t pid) {
    if (pid == 0) return std::nullopt;
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<size_t>(n));
    // An executable replaced or removed since the process started.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return utf8_to_utf16(host_path_of_process(pid, std::move(target)));
}

std::optional<WindowClass> X11Desktop::window_class(WindowId window) {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return std::nullopt;
    auto value =
        c->property(static_cast<xcb_window_t>(window), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    check_connection();
    if (!value) return std::nullopt;
    // Two NUL-terminated strings: instance, then class.
    const std::string& bytes = value->first;
    size_t nul = bytes.find('\0');
    WindowClass names{repair_utf8(bytes.substr(0, nul)), {}};
    if (nul != std::string::npos) {
        std::string rest = bytes.substr(nul + 1);
        names.class_name = repair_utf8(rest.substr(0, rest.find('\0')));
    }
    if (names.instance.empty() && names.class_name.empty()) return std::nullopt;
    return names;
}

std::optional<IconBitmap> X11Desktop::window_icon(WindowId window) {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return std::nullopt;
    auto w = static_cast<xcb_window_t>(window);
    std::optional<IconBitmap> icon;
    if (auto value = c->property(w, c->ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, kMaxIconWords)) {
        icon = pick_argb_icon(value->first, kIconSize);
    }
    if (!icon) {
        if (auto hints = c->property(w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 9)) {
            icon = read_hint_icon(c->xcb, hints->first);
        }
    }
    check_connection();
    return icon;
}

std::optional<std::vector<std::string>> X11Desktop::process_command_line(uint32_t pid) {
    if (pid == 0) return std::nullopt;
    auto text = read_small_file("/proc/" + std::to_string(pid) + "/cmdline", 256 * 1024);
    if (!text || text->empty()) return std::nullopt;
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text->size()) {
        size_t nul = text->find('\0', start);
        if (nul == std::string::npos) nul = text->size();
        args.push_back(text->substr(start, nul - start));
        start = nul + 1;
    }
    return args;
}

std::optional<WindowRect> X11Desktop::window_rect(WindowId window) {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c) return std::nullopt;
    auto w = static_cast<xcb_window_t>(window);
    auto geometry_cookie = xcb_get_geometry(c->xcb, w);
    auto place_cookie = xcb_translate_coordinates(c->xcb, w, c->root, 0, 0);
    xcb_generic_error_t* error = nullptr;
    Freed<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c->xcb, geometry_cookie, &error));
    std::free(error);
    error = nullptr;
    Freed<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(c->xcb, place_cookie, &error));
    std::free(error);
    check_connection();
    if (!geometry || !place) return std::nullopt;
    return WindowRect{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

std::vector<WindowId> X11Desktop::visible_windows() {
    SigpipeHeld held;
    std::vector<WindowId> visible;
    Connection* c = connection();
    if (!c) return visible;
    xcb_ewmh_get_windows_reply_t list{};
    xcb_generic_error_t* error = nullptr;
    if (!xcb_ewmh_get_client_list_reply(&c->ewmh, xcb_ewmh_get_client_list(&c->ewmh, c->screen),
                                        &list, &error)) {
        std::free(error);
        check_connection();
        return visible;
    }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(list.windows_len);
    for (uint32_t i = 0; i < list.windows_len; ++i) {
        cookies.push_back(xcb_get_window_attributes(c->xcb, list.windows[i]));
    }
    for (uint32_t i = 0; i < list.windows_len; ++i) {
        Freed<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c->xcb, cookies[i], &error));
        std::free(error);
        error = nullptr;
        if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE) visible.push_back(list.windows[i]);
    }
    xcb_ewmh_get_windows_reply_wipe(&list);
    check_connection();
    return visible;
}

std::optional<InputTicks> X11Desktop::input_ticks() {
    SigpipeHeld held;
    Connection* c = connection();
    if (!c || !c->screensaver) return std::nullopt;
    auto cookie = xcb_screensaver_query_info(c->xcb, c->root);
    xcb_generic_error_t* error = nullptr;
    Freed<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c->xcb, cookie, &error));
    std::free(error);
    check_connection();
    if (!info) return std::nullopt;
    // X reports the idle span itself; express it as the two counter readings
    // it stands for, so one wrap-safe rule serves every desktop.
    uint32_t now = monotonic_ms();
    return InputTicks{now, now - info->ms_since_user_input};
}

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<X11Desktop>(); }

}  // namespace tidemark
