// The icon and name steps as the program plugs them in: the real loops over
// a real engine, with a scripted desktop and a fixture folder of desktop
// entries standing in for this machine's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/background_loops.hpp"
#include "engine/engine.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/fake/token_protection.hpp"
#include "platform/linux/desktop_catalog.hpp"
#include "store/store_fixture.hpp"

namespace tidemark {
namespace {

using namespace std::chrono_literals;
using testing::ok;
namespace fs = std::filesystem;

struct NoTray : TraySink {
    void apply(const TrayUpdate&) override {}
};
struct NoNotifier : Notifier {
    void notify(const std::string&, const std::string&) override {}
};

// Draws every picture as one grey pixel.
struct GreyPictures : PictureDecoder {
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile&, uint32_t) override {
        return IconBitmap{.width = 1, .height = 1, .bgra = {90, 90, 90, 255}};
    }
};

void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A program known only from stored activity, installed on PATH with a
// theme icon that is an SVG, over an engine of its own in `root`.
struct NotesOnPath {
    explicit NotesOnPath(const fs::path& root) {
        write(root / "data/applications/notes.desktop",
              "[Desktop Entry]\nType=Application\nName=Field Notes\nExec=notes\nIcon=notes\n");
        write(root / "data/icons/hicolor/scalable/apps/notes.svg", "<svg/>");
        write(root / "bin/notes", "#!/bin/sh\n");
        ::chmod((root / "bin/notes").c_str(), 0755);
        folders.data_folders = {root / "data"};
        folders.icons.theme_bases = {root / "data/icons"};
        folders.path_folders = {root / "bin"};
        engine = std::make_shared<Engine>(ok(open_store((root / "tidemark.db").string())),
                                          std::vector<std::string>{},
                                          TrackingValues{5, 180, 20, 300}, protection);
        Store side = ok(open_store((root / "tidemark.db").string()));
        ok(side.insert_sample({"notes", "Draft", std::nullopt, 1000, 1600, false}));
    }
    CatalogFolders folders;
    FakeTokenProtection protection;
    std::shared_ptr<Engine> engine;
};

TEST(IconSteps, SampledAndStoredProgramsGetTheirNamesAndIconsStored) {
    testing::TempDir dir;
    const fs::path root = dir.path();
    // A sampled program with a window icon and a desktop entry, and the
    // notes program, whose SVG is drawn by the decoder handed in.
    write(root / "data/applications/ledger.desktop",
          "[Desktop Entry]\nType=Application\nName=Ledger Books\nExec=/opt/ledger/ledger\n");
    NotesOnPath world(root);
    std::shared_ptr<Engine> engine = world.engine;

    CaptureParts capture{
        .make_desktop =
            [] {
                auto desktop = std::make_unique<FakeDesktop>();
                desktop->foreground = 7;
                desktop->windows = {{7, {u"March \u2014 Ledger", 70, true}}};
                desktop->processes = {{70, u"/opt/ledger/ledger"}};
                desktop->icons[7] = IconBitmap{.width = 1, .height = 1, .bgra = {9, 8, 7, 255}};
                return desktop;
            },
        .catalog = std::make_shared<XdgProgramCatalog>(world.folders),
        .pictures = std::make_shared<GreyPictures>(),
    };
    NoTray tray;
    NoNotifier notifier;
    auto loops = start_background_loops(engine, tray, notifier, {}, std::move(capture));

    auto stored = [&] {
        auto icons = engine->program_icons();
        return icons && icons->size() == 2 ? *icons : std::vector<ProgramIcon>{};
    };
    for (int i = 0; i < 5000 && stored().empty(); ++i) std::this_thread::sleep_for(2ms);
    loops.reset();

    std::vector<ProgramIcon> icons = stored();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].program, "ledger");
    EXPECT_EQ(icons[1].program, "notes");
    EXPECT_EQ(icons[1].png, bgra_to_png(1, 1, std::vector<uint8_t>{90, 90, 90, 255}).value());
    auto labels = ok(engine->program_labels());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].label, "Ledger Books");
    EXPECT_EQ(labels[1].label, "Field Notes");
}

// Holds every drawing until let go, then finds the picture bad.
struct StuckPictures : PictureDecoder {
    std::mutex mutex;
    std::condition_variable changed;
    bool drawing = false, let_go = false;
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile&, uint32_t) override {
        std::unique_lock lock(mutex);
        drawing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return let_go; });
        return std::unexpected(PictureFailure::Bad);
    }
};

// The desktop, counting the foreground samples the ticks take.
struct CountingDesktop : Desktop {
    FakeDesktop fake;
    std::shared_ptr<std::atomic<int>> samples;
    std::optional<WindowId> foreground_window() override {
        ++*samples;
        return fake.foreground_window();
    }
    std::u16string window_title(WindowId w) override { return fake.window_title(w); }
    std::optional<uint32_t> window_process(WindowId w) override { return fake.window_process(w); }
    std::optional<std::u16string> process_image_path(uint32_t pid) override {
        return fake.process_image_path(pid);
    }
    std::optional<WindowClass> window_class(WindowId w) override { return fake.window_class(w); }
    std::optional<IconBitmap> window_icon(WindowId w) override { return fake.window_icon(w); }
    std::optional<std::vector<std::string>> process_command_line(uint32_t pid) override {
        return fake.process_command_line(pid);
    }
    std::optional<WindowRect> window_rect(WindowId w) override { return fake.window_rect(w); }
    std::vector<WindowId> visible_windows() override { return fake.visible_windows(); }
    std::optional<InputTicks> input_ticks() override { return fake.input_ticks(); }
};

TEST(IconSteps, TrackingGoesOnWhileAPictureIsDrawnAndOneThatFailedIsRemembered) {
    testing::TempDir dir;
    NotesOnPath world(dir.path());
    std::shared_ptr<Engine> engine = world.engine;
    auto samples = std::make_shared<std::atomic<int>>(0);
    auto pictures = std::make_shared<StuckPictures>();
    CaptureParts capture{
        .make_desktop =
            [samples] {
                auto desktop = std::make_unique<CountingDesktop>();
                desktop->samples = samples;
                desktop->fake.foreground = 7;
                desktop->fake.windows = {{7, {u"March", 70, true}}};
                desktop->fake.processes = {{70, u"/opt/ledger/ledger"}};
                return desktop;
            },
        .catalog = std::make_shared<XdgProgramCatalog>(world.folders),
        .pictures = pictures,
    };
    NoTray tray;
    NoNotifier notifier;
    auto loops = start_background_loops(engine, tray, notifier, {}, std::move(capture));

    int at_stall = 0;
    {
        std::unique_lock lock(pictures->mutex);
        ASSERT_TRUE(pictures->changed.wait_for(lock, 20s, [&] { return pictures->drawing; }));
        at_stall = samples->load();
    }
    // The next tick samples the foreground while the drawing still hangs.
    for (int i = 0; i < 5000 && samples->load() == at_stall; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_GT(samples->load(), at_stall) << "a tick waited for a picture";
    {
        std::lock_guard lock(pictures->mutex);
        pictures->let_go = true;
    }
    pictures->changed.notify_all();
    for (int i = 0; i < 5000 && !ok(engine->icon_failed_lately("notes", unix_now())); ++i) {
        std::this_thread::sleep_for(2ms);
    }
    loops.reset();
    EXPECT_TRUE(ok(engine->icon_failed_lately("notes", unix_now())));
    EXPECT_FALSE(ok(engine->has_program_icon("notes")));
}

}  // namespace
}  // namespace tidemark
