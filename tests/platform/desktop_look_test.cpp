// The desktop's look: the XSETTINGS parser against well-formed and hostile
// properties, which source wins, and the watcher against real sources: a
// settings daemon (xsettingsd) on a private X display, hostile properties
// put there by the test itself, and a stand-in settings portal on a
// private session bus.
#include "platform/desktop_look.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/linux/look_sources.hpp"
#include "platform/linux/xsettings.hpp"
#include "support/x_display.hpp"

namespace tidemark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Xvfb;

// A property as a settings daemon writes it, little-endian unless `big`.
class PropertyBuilder {
  public:
    explicit PropertyBuilder(bool big = false) : big_(big) {
        bytes_.push_back(big ? 1 : 0);
        bytes_.append(3, '\0');
        card(4, 7);  // serial
        card(4, 0);  // count, set by done()
    }
    PropertyBuilder& string(const std::string& name, const std::string& value) {
        header(1, name);
        card(4, static_cast<uint32_t>(value.size()));
        padded(value);
        ++count_;
        return *this;
    }
    PropertyBuilder& integer(const std::string& name, int32_t value) {
        header(0, name);
        card(4, static_cast<uint32_t>(value));
        ++count_;
        return *this;
    }
    PropertyBuilder& color(const std::string& name) {
        header(2, name);
        card(4, 0);
        card(4, 0xffff);
        ++count_;
        return *this;
    }
    std::string done(std::optional<uint32_t> count = std::nullopt) const {
        std::string out = bytes_;
        const uint32_t n = count.value_or(count_);
        for (size_t i = 0; i < 4; ++i) {
            out[8 + i] = static_cast<char>(big_ ? n >> (8 * (3 - i)) : n >> (8 * i));
        }
        return out;
    }

  private:
    void card(size_t width, uint32_t v) {
        for (size_t i = 0; i < width; ++i) {
            bytes_.push_back(static_cast<char>(big_ ? v >> (8 * (width - 1 - i)) : v >> (8 * i)));
        }
    }
    void padded(const std::string& text) {
        bytes_ += text;
        bytes_.append((4 - text.size() % 4) % 4, '\0');
    }
    void header(uint8_t type, const std::string& name) {
        bytes_.push_back(static_cast<char>(type));
        bytes_.push_back('\0');
        card(2, static_cast<uint32_t>(name.size()));
        padded(name);
        card(4, 3);  // last change
    }

    bool big_;
    std::string bytes_;
    uint32_t count_ = 0;
};

TEST(XSettingsParser, ReadsBothByteOrdersAndKeepsTheStrings) {
    for (bool big : {false, true}) {
        auto parsed = parse_xsettings(PropertyBuilder(big)
                                          .integer("Net/DoubleClickTime", 400)
                                          .string("Net/ThemeName", "Adwaita-dark")
                                          .color("Gtk/Color")
                                          .string("Net/IconThemeName", "Papirus")
                                          .done());
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed,
                  (XSettings{{"Net/IconThemeName", "Papirus"}, {"Net/ThemeName", "Adwaita-dark"}}))
            << big;
    }
}

TEST(XSettingsParser, RefusesWhatDoesNotKeepToTheFormat) {
    const std::string good = PropertyBuilder().string("Net/IconThemeName", "Papirus").done();
    std::string oversized = PropertyBuilder().string("Net/ThemeName", "x").done();
    oversized.resize(kMaxXSettingsBytes + 1, '\0');
    std::string unknown_type = good;
    unknown_type[12] = 9;
    std::string huge_string = good;  // a length near 4 GiB: no wrap-around
    for (size_t i = 0; i < 4; ++i) huge_string[12 + 4 + 20 + 4 + i] = '\xff';
    // "Papirus" is 7 bytes and its padding 1: the value whole, its padding
    // gone, alone and with the count saying another setting follows.
    const std::string unpadded = good.substr(0, good.size() - 1);
    const std::string unpadded_before_another =
        PropertyBuilder().string("Net/IconThemeName", "Papirus").done(2).substr(0, good.size() - 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no byte order", std::string("\x05\0\0\0", 4) + good.substr(4)},
        {"a header cut short", good.substr(0, 10)},
        {"a setting cut short", good.substr(0, good.size() - 4)},
        {"more settings than it holds", PropertyBuilder().string("a", "b").done(2)},
        {"a count past the bound", PropertyBuilder().done(kMaxXSettingsCount + 1)},
        {"an unknown type", unknown_type},
        {"a string longer than the property", huge_string},
        {"a value's padding cut off", unpadded},
        {"a value's padding cut off before another setting", unpadded_before_another},
        {"a name that is not UTF-8", PropertyBuilder().string("Net/\xff", "x").done()},
        {"a value with a NUL",
         PropertyBuilder().string("Net/ThemeName", std::string("a\0b", 3)).done()},
        {"an empty name", PropertyBuilder().string("", "x").done()},
        {"larger than the bound", oversized},
    };
    ASSERT_TRUE(parse_xsettings(good));
    for (const auto& c : cases) EXPECT_FALSE(parse_xsettings(c.bytes)) << c.what;
}

TEST(LookSources, EachSettingFromTheFirstSourceThatStatesIt) {
    const XSettings dark_theme{{"Net/ThemeName", "Adwaita-dark"}, {"Net/IconThemeName", "Xs"}};
    const XSettings light_theme{{"Net/ThemeName", "Adwaita"}};
    const std::string kde = "[Icons]\nTheme=Kde\n";
    const std::string gtk_dark =
        "[Settings]\ngtk-application-prefer-dark-theme=1\ngtk-icon-theme-name=Gtk\n";
    const std::string gtk_dark_theme = "[Settings]\ngtk-theme-name=Arc-Dark\n";
    const struct {
        const char* what;
        LookSources sources;
        DesktopLook want;
    } cases[] = {
        {"nothing anywhere", {}, {false, ""}},
        {"the portal's dark", {1u, light_theme, kde, gtk_dark}, {true, "Kde"}},
        {"the portal's light over a dark theme", {2u, dark_theme, {}, gtk_dark}, {false, "Xs"}},
        {"no preference leaves it to XSETTINGS", {0u, dark_theme, kde, {}}, {true, "Xs"}},
        {"XSETTINGS' light theme over the file", {{}, light_theme, {}, gtk_dark}, {false, "Gtk"}},
        {"refused XSETTINGS leave it to the files", {{}, {}, kde, gtk_dark}, {true, "Kde"}},
        {"a dark theme's name in the file", {{}, {}, {}, gtk_dark_theme}, {true, ""}},
        {"an empty name is none",
         {{}, XSettings{{"Net/IconThemeName", ""}}, {}, gtk_dark},
         {true, "Gtk"}},
    };
    for (const auto& c : cases) EXPECT_EQ(look_from(c.sources), c.want) << c.what;
}

// A private display and session bus, a config folder of the test's own,
// and a watcher started on them.
class Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        std::optional<Xvfb> x = Xvfb::start();
        ASSERT_TRUE(x) << "Xvfb did not start";
        xvfb_ = std::move(*x);
        ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        fs::create_directories(config_);
        write(config_ / "kdeglobals", "[Icons]\nTheme=FromKde\n");
    }
    void TearDown() override {
        watcher_.reset();
        fs::remove_all(root_);
    }

    static void write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    void start() {
        watcher_ = watch_desktop_look([this](const DesktopLook& look) {
            std::lock_guard lock(mutex_);
            seen_.push_back(look);
        });
    }
    // Waits for the watcher to hold `want`.
    bool holds(const DesktopLook& want) {
        for (int i = 0; i < 300; ++i) {
            if (watcher_->current() == want) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // A session bus of the test's own that starts no service: where the
    // desktop's real portal is installed, the watcher's first question
    // would otherwise start it, and it would hold the name the stand-in
    // needs. DBUS_SESSION_BUS_ADDRESS names it from then on.
    void start_bus() {
        const fs::path bus_config = config_ / "bus.conf";
        write(bus_config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\">"
              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n");
        bus_ = ChildProcess::start({"dbus-daemon", "--config-file=" + bus_config.string(),
                                    "--nofork", "--print-address=1"});
        std::optional<std::string> address;
        if (bus_) address = bus_->read_line(20s);
        ASSERT_TRUE(address && !address->empty())
            << "dbus-daemon could not be started (Debian's dbus-daemon is not installed)";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    }
    // The stand-in portal, started with `args`; nothing when it did not say
    // it is ready.
    static std::optional<ChildProcess> start_portal(std::vector<std::string> args) {
        args.insert(args.begin(),
                    (testing::built_programs_dir() / "settings_portal_helper").string());
        std::optional<ChildProcess> portal = ChildProcess::start(args);
        if (portal && portal->read_line(20s) != "ready") portal.reset();
        return portal;
    }
    size_t seen_count() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

    std::string describe() const {
        const DesktopLook look = watcher_->current();
        return std::string(look.dark ? "dark, " : "light, ") + "\"" + look.icon_theme + "\"";
    }

    const fs::path root_ =
        fs::temp_directory_path() / ("tidemark-look-" + std::to_string(::getpid()));
    const fs::path config_ = root_ / "config";
    Xvfb xvfb_;
    std::optional<ChildProcess> bus_;
    std::unique_ptr<DesktopLookWatcher> watcher_;
    std::mutex mutex_;
    std::vector<DesktopLook> seen_;
};

TEST_F(Watcher, FollowsASettingsDaemonAndFallsBackWhenItGoes) {
    const fs::path conf = root_ / "xsettingsd.conf";
    write(conf, "Net/ThemeName \"Adwaita-dark\"\nNet/IconThemeName \"Alpha\"\n");
    std::optional<ChildProcess> daemon = xvfb_.run({"xsettingsd", "-c", conf.string()});
    ASSERT_TRUE(daemon) << "xsettingsd could not be started (scripts/apt-packages.txt)";
    // The daemon may own the selection only after the watcher has started:
    // its announcement to the root window is followed.
    start();
    EXPECT_TRUE(holds({true, "Alpha"}))
        << describe() << "; xsettingsd " << daemon->ended().value_or("runs");

    write(conf, "Net/ThemeName \"Adwaita\"\nNet/IconThemeName \"Beta\"\n");
    ::kill(daemon->pid(), SIGHUP);
    EXPECT_TRUE(holds({false, "Beta"})) << describe();

    daemon->stop();
    EXPECT_TRUE(holds({false, "FromKde"})) << describe();
    std::lock_guard lock(mutex_);
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back(), (DesktopLook{false, "FromKde"}));
}

// The test itself owns the selection and puts hostile properties there: a
// huge one and a malformed one leave the choice to the next source.
TEST_F(Watcher, RefusesHostilePropertiesAndUsesTheNextSource) {
    xcb_connection_t* c = xcb_connect(xvfb_.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, 0, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t settings = atom("_XSETTINGS_SETTINGS");
    auto put = [&](const std::string& bytes) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner, settings, settings, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        xcb_flush(c);
    };
    std::string huge = PropertyBuilder().string("Net/IconThemeName", "Huge").done();
    huge.resize(4 * kMaxXSettingsBytes, '\0');
    put(huge);
    xcb_set_selection_owner(c, owner, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    xcb_flush(c);

    start();
    ASSERT_TRUE(watcher_->wait_settled(10s));
    EXPECT_EQ(watcher_->current(), (DesktopLook{false, "FromKde"})) << "a huge property";

    put(PropertyBuilder().string("Net/IconThemeName", "Good").done());
    EXPECT_TRUE(holds({false, "Good"})) << describe();
    std::string cut = PropertyBuilder().string("Net/IconThemeName", "Cut").done();
    put(cut.substr(0, cut.size() - 2));
    EXPECT_TRUE(holds({false, "FromKde"})) << "a malformed property: " << describe();
    xcb_disconnect(c);
}

// The portal is asked once it is there, though it came after the watcher,
// and its announcements are followed.
TEST_F(Watcher, FollowsTheSettingsPortal) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    write(config_ / "kdeglobals", "");

    start();
    ASSERT_TRUE(watcher_->wait_settled(10s));
    EXPECT_EQ(watcher_->current(), (DesktopLook{false, ""}));
    std::optional<ChildProcess> portal = start_portal({"1"});
    ASSERT_TRUE(portal) << "the stand-in portal did not start";
    EXPECT_TRUE(holds({true, ""})) << describe();
    ASSERT_EQ(portal->read_line(20s), "asked 1") << "asked once it came";

    ASSERT_TRUE(portal->write_line("0"));
    ASSERT_EQ(portal->read_line(20s), "sent 0");
    EXPECT_TRUE(holds({false, ""})) << describe();
    ASSERT_TRUE(portal->write_line("1"));
    EXPECT_TRUE(holds({true, ""})) << describe();
}

// A portal's owner that announces as fast as the bus takes it is told on
// at most once a gap, and what it says in the end is what holds.
TEST_F(Watcher, AbsorbsAStormOfAnnouncements) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    write(config_ / "kdeglobals", "");
    std::optional<ChildProcess> portal = start_portal({"1"});
    ASSERT_TRUE(portal) << "the stand-in portal did not start";
    start();
    ASSERT_TRUE(holds({true, ""})) << describe();
    ASSERT_EQ(portal->read_line(20s), "asked 1");

    const size_t before = seen_count();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(portal->write_line("flood 10000"));
    ASSERT_EQ(portal->read_line(60s), "flooded 10000");
    // Asked anew after the storm, with everything before it taken in; it
    // answers with the last scheme it announced, light.
    ASSERT_EQ(portal->read_line(20s), "asked 2");
    EXPECT_TRUE(holds({false, ""})) << describe();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LE(seen_count() - before, 2 + static_cast<size_t>(took / 100ms))
        << "changes told in " << std::chrono::duration<double>(took).count() << " s";
}

// A signal that comes straight to the watcher from a connection that does
// not own the portal's name is not heard; a change of the icon theme in a
// file, taken in after it, shows the scheme as it was.
TEST_F(Watcher, HearsOnlyThePortalsOwner) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    write(config_ / "kdeglobals", "[Icons]\nTheme=Before\n");
    std::optional<ChildProcess> portal = start_portal({"2"});
    ASSERT_TRUE(portal) << "the stand-in portal did not start";
    start();
    ASSERT_TRUE(holds({false, "Before"})) << describe();

    std::optional<ChildProcess> impostor = ChildProcess::start(
        {(testing::built_programs_dir() / "settings_portal_helper").string(), "impostor", "1"});
    ASSERT_TRUE(impostor);
    const std::optional<std::string> said = impostor->read_line(20s);
    ASSERT_TRUE(said && said->starts_with("sent to ") && *said != "sent to 0") << said.value_or("");
    write(config_ / "kdeglobals", "[Icons]\nTheme=After\n");
    EXPECT_TRUE(holds({false, "After"})) << describe();
}

// The files are followed by themselves, as on a desktop that has neither a
// portal nor a settings daemon: GTK's folder made later, its file written,
// replaced by a rename, made a FIFO; kdeglobals rewritten.
TEST_F(Watcher, FollowsTheSettingsFilesAsTheyChange) {
    start();
    ASSERT_TRUE(watcher_->wait_settled(10s));
    EXPECT_EQ(watcher_->current(), (DesktopLook{false, "FromKde"}));

    const fs::path gtk = config_ / "gtk-3.0";
    fs::create_directories(gtk);
    write(gtk / "settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    EXPECT_TRUE(holds({true, "FromKde"})) << "settings.ini in a folder made later: " << describe();

    write(gtk / "settings.ini.new", "[Settings]\ngtk-theme-name=Adwaita\n");
    fs::rename(gtk / "settings.ini.new", gtk / "settings.ini");
    EXPECT_TRUE(holds({false, "FromKde"})) << "settings.ini replaced: " << describe();

    write(config_ / "kdeglobals", "[Icons]\nTheme=Later\n");
    EXPECT_TRUE(holds({false, "Later"})) << "kdeglobals rewritten: " << describe();

    fs::remove(gtk / "settings.ini");
    ASSERT_EQ(::mkfifo((gtk / "settings.ini").c_str(), 0600), 0);
    write(config_ / "kdeglobals", "[Icons]\nTheme=AfterFifo\n");
    EXPECT_TRUE(holds({false, "AfterFifo"})) << "with a FIFO for settings.ini: " << describe();
}

}  // namespace
}  // namespace tidemark
