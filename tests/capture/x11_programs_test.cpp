// Real programs from the system in front, on a private X server: each gets
// the name and a decodable icon that the program stores for it.
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "capture/foreground.hpp"
#include "capture/icon_requests.hpp"
#include "platform/linux/x11_desktop.hpp"
#include "support/x_display.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tidemark-x11-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

struct MemoryStore : ProgramIconStore {
    std::map<std::string, std::string> labels;
    std::map<std::string, PngBytes> icons;
    std::optional<std::vector<std::pair<std::string, std::string>>> program_labels() override {
        return std::vector<std::pair<std::string, std::string>>(labels.begin(), labels.end());
    }
    bool put_program_label(std::string_view p, std::string_view l) override {
        labels[std::string(p)] = l;
        return true;
    }
    std::optional<bool> has_program_icon(std::string_view p) override {
        return icons.contains(std::string(p));
    }
    bool put_program_icon(std::string_view p, const PngBytes& png) override {
        icons[std::string(p)] = png;
        return true;
    }
    std::optional<std::vector<std::string>> programs_without_icon() override {
        return std::vector<std::string>{};
    }
};

// Width and height of a PNG that decodes whole; nothing otherwise.
std::optional<std::pair<uint32_t, uint32_t>> decoded_size(const PngBytes& png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
        return std::nullopt;
    }
    std::vector<uint8_t> pixels(size);
    if (spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, 0)) return std::nullopt;
    return std::pair{ihdr.width, ihdr.height};
}

bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view list = path ? path : "";
    while (!list.empty()) {
        size_t colon = list.find(':');
        if (::access((std::string(list.substr(0, colon)) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        list = colon == std::string_view::npos ? "" : list.substr(colon + 1);
    }
    return false;
}

// Plays the window manager's part that the sample reads: finds the
// top-level window of a class and makes it the active one.
class WindowManagerStandIn {
  public:
    explicit WindowManagerStandIn(const std::string& display) {
        xcb_ = xcb_connect(display.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    }
    ~WindowManagerStandIn() { xcb_disconnect(xcb_); }

    std::optional<xcb_window_t> activate(std::string_view window_class,
                                         std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto w = find(window_class)) {
                xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
                xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, root_, active, XCB_ATOM_WINDOW, 32,
                                    1, &*w);
                // A round trip, so that a sample taken next on another
                // connection sees the change.
                free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
                return w;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

  private:
    xcb_atom_t atom(const char* name) {
        auto* r =
            xcb_intern_atom_reply(xcb_, xcb_intern_atom(xcb_, 0, strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    // A mapped top-level window of the class with a title.
    std::optional<xcb_window_t> find(std::string_view window_class) {
        auto* tree = xcb_query_tree_reply(xcb_, xcb_query_tree(xcb_, root_), nullptr);
        if (!tree) return std::nullopt;
        std::optional<xcb_window_t> found;
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attrs = xcb_get_window_attributes_reply(
                xcb_, xcb_get_window_attributes(xcb_, children[i]), nullptr);
            bool mapped = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attrs);
            auto* cls = xcb_get_property_reply(
                xcb_,
                xcb_get_property(xcb_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                nullptr);
            auto* name =
                xcb_get_property_reply(xcb_,
                                       xcb_get_property(xcb_, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                       nullptr);
            if (mapped && cls && name && xcb_get_property_value_length(name) > 0) {
                std::string value(static_cast<const char*>(xcb_get_property_value(cls)),
                                  xcb_get_property_value_length(cls));
                std::string second = value.substr(value.find('\0') + 1);
                if (second.c_str() == window_class) found = children[i];
            }
            free(cls);
            free(name);
        }
        free(tree);
        return found;
    }

    xcb_connection_t* xcb_;
    xcb_window_t root_;
};

TEST(X11Programs, RealProgramsGetTheirNamesAndIcons) {
    // scripts/setup.sh installs them all.
    for (const char* needed : {"xterm", "python3", "chromium"}) {
        ASSERT_TRUE(installed(needed)) << needed << " is not installed";
    }
    std::optional<testing::Xvfb> xvfb = testing::Xvfb::start();
    ASSERT_TRUE(xvfb) << "Xvfb did not start";
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const fs::path script = dir.path / "tk_app.py";
    std::ofstream(script) << "import tkinter as tk\n"
                             "root = tk.Tk()\nroot.title('Field notes')\n"
                             "icon = tk.PhotoImage(width=24, height=24)\n"
                             "icon.put('#2a6fdb', to=(0, 0, 24, 24))\n"
                             "root.iconphoto(True, icon)\n"
                             "tk.Label(root, text='notes').pack()\n"
                             "root.update()\nprint('ready', flush=True)\nroot.mainloop()\n";

    struct Case {
        std::vector<std::string> argv;
        std::string window_class, program, label;
        bool says_ready = false;  // prints "ready" once its window is complete
        std::string title;        // the title the sample must carry, when not empty
    };
    const std::string profile = "--user-data-dir=" + (dir.path / "chromium").string();
    const Case cases[] = {
        // In a UTF-8 locale xterm sets its title as compound text.
        {{"xterm", "-T", "Bluebird \u2014 vim invoice.py"},
         "XTerm",
         "xterm",
         "XTerm",
         false,
         "Bluebird \u2014 vim invoice.py"},
        {{"python3", script.string()}, "Tk", "tk_app.py", "Tk App", true, ""},
        // Debian's desktop entry names it so.
        {{"chromium", "--no-sandbox", "--no-first-run", "--disable-gpu", profile, "about:blank"},
         "Chromium",
         "chromium",
         "Chromium Web Browser",
         false,
         ""},
    };

    X11Desktop desktop(xvfb->display());
    WindowManagerStandIn wm(xvfb->display());
    auto automation = make_ui_automation(desktop);
    auto shell = make_shell_windows();
    LocationLookup locations(*automation, *shell);
    std::unique_ptr<ProgramCatalog> catalog = make_program_catalog();
    MemoryStore store;
    IconWork work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string log = (dir.path / (c.program + ".log")).string();
        std::optional<testing::ChildProcess> child = testing::ChildProcess::start(
            c.argv, {"DISPLAY=" + xvfb->display(), "LC_ALL=C.UTF-8"}, -1, log);
        ASSERT_TRUE(child);
        if (c.says_ready) {
            ASSERT_EQ(child->read_line(90s), "ready") << testing::ending_of(*child, log);
        }
        ASSERT_TRUE(wm.activate(c.window_class, 90s))
            << "no window of class " << c.window_class << ": " << testing::ending_of(*child, log);
        // A program may set its icon a moment after its window appears; a
        // failed attempt stores nothing, so it is simply made again.
        for (int attempt = 0; attempt < 100 && !store.icons.contains(c.program); ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(100ms);
            IconQueue queue;
            std::optional<ForegroundSample> sample =
                sample_foreground(desktop, locations, queue, 1000);
            ASSERT_TRUE(sample);
            EXPECT_EQ(sample->program, c.program);
            if (!c.title.empty()) {
                EXPECT_EQ(sample->title, c.title);
            }
            work.process_icon_requests(store, *catalog, desktop, queue.take_icon_requests());
        }
        EXPECT_EQ(store.labels[c.program], c.label);
        ASSERT_TRUE(store.icons.contains(c.program));
        std::optional<std::pair<uint32_t, uint32_t>> size = decoded_size(store.icons[c.program]);
        ASSERT_TRUE(size);
        EXPECT_GT(size->first, 0u);
    }
}

}  // namespace
}  // namespace tidemark
