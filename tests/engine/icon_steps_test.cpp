// The icon and name steps as the program plugs them in: the real loops over
// a real engine, with a scripted desktop and a fixture folder of desktop
// entries standing in for this machine's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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
    std::optional<IconBitmap> decode(const PictureFile&, uint32_t) override {
        return IconBitmap{.width = 1, .height = 1, .bgra = {90, 90, 90, 255}};
    }
};

void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(IconSteps, SampledAndStoredProgramsGetTheirNamesAndIconsStored) {
    testing::TempDir dir;
    const fs::path root = dir.path();
    // A sampled program with a window icon and a desktop entry, and a program
    // known only from stored activity, installed on PATH with a theme icon
    // that is an SVG, drawn by the decoder handed in.
    write(root / "data/applications/ledger.desktop",
          "[Desktop Entry]\nType=Application\nName=Ledger Books\nExec=/opt/ledger/ledger\n");
    write(root / "data/applications/notes.desktop",
          "[Desktop Entry]\nType=Application\nName=Field Notes\nExec=notes\nIcon=notes\n");
    write(root / "data/icons/hicolor/scalable/apps/notes.svg", "<svg/>");
    write(root / "bin/notes", "#!/bin/sh\n");
    ::chmod((root / "bin/notes").c_str(), 0755);
    CatalogFolders folders;
    folders.data_folders = {root / "data"};
    folders.icons.theme_bases = {root / "data/icons"};
    folders.path_folders = {root / "bin"};

    FakeTokenProtection protection;
    auto engine = std::make_shared<Engine>(ok(open_store((root / "tidemark.db").string())),
                                           std::vector<std::string>{},
                                           TrackingValues{5, 180, 20, 300}, protection);
    {
        Store side = ok(open_store((root / "tidemark.db").string()));
        ok(side.insert_sample({"notes", "Draft", std::nullopt, 1000, 1600, false}));
    }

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
        .catalog = std::make_shared<XdgProgramCatalog>(folders),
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

}  // namespace
}  // namespace tidemark
