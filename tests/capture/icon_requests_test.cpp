// Making names and icons for queued programs, against a scripted store,
// catalog and desktop.
#include "capture/icon_requests.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "capture/window_icons.hpp"
#include "platform/fake/fake_desktop.hpp"

namespace tidemark {
namespace {

struct FakeIconStore : ProgramIconStore {
    std::map<std::string, std::string> labels;
    std::map<std::string, PngBytes> icons;
    std::optional<std::vector<std::string>> without_icon = std::vector<std::string>{};
    bool label_read_fails = false, icon_check_fails = false, writes_fail = false;
    int label_reads = 0;

    std::optional<std::vector<std::pair<std::string, std::string>>> program_labels() override {
        ++label_reads;
        if (label_read_fails) return std::nullopt;
        return std::vector<std::pair<std::string, std::string>>(labels.begin(), labels.end());
    }
    bool put_program_label(std::string_view program, std::string_view label) override {
        if (writes_fail) return false;
        labels[std::string(program)] = label;
        return true;
    }
    std::optional<bool> has_program_icon(std::string_view program) override {
        if (icon_check_fails) return std::nullopt;
        return icons.contains(std::string(program));
    }
    bool put_program_icon(std::string_view program, const PngBytes& png) override {
        if (writes_fail) return false;
        icons[std::string(program)] = png;
        return true;
    }
    std::optional<std::vector<std::string>> programs_without_icon() override {
        return without_icon;
    }
    std::set<std::string, std::less<>> failed;
    bool failure_read_fails = false;
    std::optional<bool> icon_failed_lately(std::string_view program) override {
        if (failure_read_fails) return std::nullopt;
        return failed.contains(program);
    }
    bool note_icon_failure(std::string_view program) override {
        failed.emplace(program);
        return true;
    }
};

struct FakeCatalog : ProgramCatalog {
    std::map<std::string, ProgramTexts> texts;     // by program
    std::map<std::string, PictureFile> logos;      // by path
    std::map<std::string, PictureFile> pictures;   // by program
    std::map<std::string, std::string> installed;  // program -> path
    std::vector<std::string> looked_up;
    std::vector<std::string> classes_seen;

    std::optional<ProgramTexts> program_texts(const ProgramRef& p) override {
        classes_seen.push_back(std::string(p.window_class));
        auto it = texts.find(std::string(p.program));
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
    std::optional<PictureFile> package_logo(std::string_view path) override {
        auto it = logos.find(std::string(path));
        if (it == logos.end()) return std::nullopt;
        return it->second;
    }
    std::optional<PictureFile> program_picture(const ProgramRef& p) override {
        auto it = pictures.find(std::string(p.program));
        if (it == pictures.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> find_program(std::string_view program) override {
        looked_up.emplace_back(program);
        auto it = installed.find(std::string(program));
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
};

// A one-pixel PNG of one colour, told apart by it.
PngBytes png_of(uint8_t blue) {
    auto png = bgra_to_png(1, 1, std::vector<uint8_t>{blue, 0, 0, 255});
    return png ? *png : PngBytes{};
}
const PngBytes kLogo = png_of(1);
const PngBytes kPicture = png_of(2);
PictureFile file_of(const PngBytes& png) { return {PictureFile::Format::Png, png}; }

// Draws every SVG as a 2 x 2 square of one colour and counts its calls.
struct FakePictures : PictureDecoder {
    std::vector<uint32_t> sizes;
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile& file,
                                                     uint32_t size) override {
        sizes.push_back(size);
        if (file.format != PictureFile::Format::Svg) return std::unexpected(PictureFailure::Bad);
        return IconBitmap{2, 2, std::vector<uint8_t>(16, 200)};
    }
};

class IconWorkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Window 1 has an icon of its own: two pixels, one clear.
        desktop_.icons[1] = IconBitmap{.width = 2, .height = 1, .bgra = {1, 2, 3, 255, 4, 5, 6, 0}};
        desktop_.classes[1] = WindowClass{"editor", "Editor"};
        desktop_.classes[2] = WindowClass{"mail", "Mail"};
    }
    void process(std::vector<IconRequest> requests) {
        work_.process_icon_requests(store_, catalog_, desktop_, std::move(requests));
    }
    FakeIconStore store_;
    FakeCatalog catalog_;
    FakeDesktop desktop_;
    IconWork work_;
};

TEST_F(IconWorkTest, PictureComesFromTheLogoElseTheDesktopElseTheWindow) {
    catalog_.logos["/snap/box/1/box"] = file_of(kLogo);
    // The desktop's picture wins over the window's own, which may be only
    // the window manager's placeholder.
    catalog_.pictures = {{"box", file_of(kPicture)},
                         {"editor", file_of(kPicture)},
                         {"mail", file_of(kPicture)},
                         {"broken", {PictureFile::Format::Png, {0x89, 'P', 'N', 'G'}}}};
    process({{"box", "/snap/box/1/box", 1},
             {"editor", "/usr/bin/editor", 1},
             {"mail", "/usr/bin/mail", 2},
             {"plain", "/usr/bin/plain", 1},
             {"broken", "/usr/bin/broken", 1},
             {"none", "/usr/bin/none", std::nullopt}});
    EXPECT_EQ(store_.icons.at("box"), kLogo);
    EXPECT_EQ(store_.icons.at("editor"), kPicture);
    EXPECT_EQ(store_.icons.at("mail"), kPicture);
    auto made = bgra_to_png(2, 1, desktop_.icons[1].bgra);
    ASSERT_TRUE(made);
    EXPECT_EQ(store_.icons.at("plain"), *made);   // no picture on the desktop: the window's
    EXPECT_EQ(store_.icons.at("broken"), *made);  // one that does not decode: the same
    EXPECT_FALSE(store_.icons.contains("none"));
    EXPECT_EQ(store_.label_reads, 1);
    EXPECT_EQ(catalog_.classes_seen,
              (std::vector<std::string>{"Editor", "Editor", "Mail", "Editor", "Editor", ""}));
}

TEST(IconWorkPictures, SvgAndXpmAreDrawnAtTheIconSizeWhenThereIsADecoder) {
    FakeIconStore store;
    FakeCatalog catalog;
    FakeDesktop desktop;
    catalog.pictures = {{"drawn", {PictureFile::Format::Svg, {'<', 's'}}},
                        {"old", {PictureFile::Format::Xpm, {'/', '*'}}}};
    auto pictures = std::make_shared<FakePictures>();
    IconWork without;
    without.process_icon_requests(store, catalog, desktop,
                                  {{"drawn", "/d", std::nullopt}, {"old", "/o", std::nullopt}});
    EXPECT_TRUE(store.icons.empty());

    IconWork with(pictures);
    with.process_icon_requests(store, catalog, desktop,
                               {{"drawn", "/d", std::nullopt}, {"old", "/o", std::nullopt}});
    EXPECT_EQ(pictures->sizes, (std::vector<uint32_t>{kIconSize, kIconSize}));
    auto made = bgra_to_png(2, 2, std::vector<uint8_t>(16, 200));
    ASSERT_TRUE(made);
    EXPECT_EQ(store.icons.at("drawn"), *made);
    EXPECT_FALSE(store.icons.contains("old"));  // the decoder could not read it
}

// Draws an SVG whose text is "ok"; "bad" is the picture's failure (a
// refusal, a crash, a time-out), "gone" the drawing program's. Notes what it
// was asked to draw.
struct VerdictPictures : PictureDecoder {
    std::vector<std::string> asked;
    std::expected<IconBitmap, PictureFailure> decode(const PictureFile& file, uint32_t) override {
        const std::string text(file.bytes.begin(), file.bytes.end());
        asked.push_back(text);
        if (text == "gone") return std::unexpected(PictureFailure::NotDrawn);
        if (text != "ok") return std::unexpected(PictureFailure::Bad);
        return IconBitmap{1, 1, {7, 7, 7, 255}};
    }
};

TEST(IconWorkPictures, APictureThatFailedIsNotTriedAgainForADay) {
    FakeIconStore store;
    FakeCatalog catalog;
    FakeDesktop desktop;
    desktop.icons[1] = IconBitmap{.width = 1, .height = 1, .bgra = {1, 2, 3, 255}};
    auto svg = [](std::string text) {
        return PictureFile{PictureFile::Format::Svg,
                           std::vector<uint8_t>(text.begin(), text.end())};
    };
    catalog.pictures = {{"evil", svg("bad")},
                        {"evil-window", svg("bad")},
                        {"undrawn", svg("gone")},
                        // Read here, not drawn: a PNG that fits but is cut short.
                        {"torn", file_of(PngBytes(kPicture.begin(), kPicture.end() - 20))}};
    catalog.logos = {{"/snap/evil-logo", svg("bad")}};
    catalog.pictures["evil-logo"] = svg("ok");
    const std::vector<IconRequest> requests{{"evil", "/evil", std::nullopt},
                                            {"evil-window", "/evil-window", 1},
                                            {"undrawn", "/undrawn", std::nullopt},
                                            {"torn", "/torn", std::nullopt},
                                            {"evil-logo", "/snap/evil-logo", std::nullopt}};
    auto pictures = std::make_shared<VerdictPictures>();
    IconWork(pictures).process_icon_requests(store, catalog, desktop, requests);
    // Remembered: the bad picture, and the PNG that does not decode, whose
    // programs got no icon at all. A program that still got an icon (the
    // window's, or its second picture) needs no memory; nor one whose
    // picture could not be drawn for a reason of ours.
    EXPECT_EQ(store.failed, (std::set<std::string, std::less<>>{"evil", "torn"}));
    EXPECT_EQ(store.icons.at("evil-window"), bgra_to_png(1, 1, desktop.icons[1].bgra).value());
    EXPECT_TRUE(store.icons.contains("evil-logo"));
    EXPECT_FALSE(store.icons.contains("undrawn"));

    // The next start: the remembered programs' files are not drawn again.
    pictures->asked.clear();
    store.icons.clear();
    IconWork(pictures).process_icon_requests(store, catalog, desktop, requests);
    EXPECT_EQ(pictures->asked, (std::vector<std::string>{"bad", "gone", "bad", "ok"}));
    EXPECT_FALSE(store.icons.contains("evil"));
    EXPECT_FALSE(store.icons.contains("torn"));

    // When the memory cannot be read, no file is drawn; the window's own
    // icon, which needs no drawing, still serves.
    pictures->asked.clear();
    store.icons.clear();
    store.failure_read_fails = true;
    IconWork(pictures).process_icon_requests(store, catalog, desktop, requests);
    EXPECT_TRUE(pictures->asked.empty());
    EXPECT_EQ(store.icons.size(), 1u);
    EXPECT_TRUE(store.icons.contains("evil-window"));
}

TEST_F(IconWorkTest, NamesAreMadeOnlyWhereNoUsableOneIsStored) {
    catalog_.texts["editor"] = {"Text Editor", std::nullopt, false};
    catalog_.texts["kept"] = {"Not Used", std::nullopt, false};
    catalog_.texts["xterm"] = {"XTerm", std::nullopt, true};  // the desktop's own spelling
    catalog_.texts["Mail"] = {"mail", std::nullopt, false};   // only repeats the name
    store_.labels = {{"kept", "Kept Name"}, {"broken", "Bad\n"}};
    store_.icons["kept"] = kPicture;
    process({{"editor", "/usr/bin/editor", 1},
             {"kept", "/usr/bin/kept", std::nullopt},
             {"broken", "/usr/bin/broken", std::nullopt},
             {"tk_app.py", "/home/u/tk_app.py", std::nullopt},
             {"SearchHost", "C:\\Windows\\SearchHost.exe", std::nullopt},
             {"xterm", "/usr/bin/xterm", std::nullopt},
             {"Mail", "/usr/bin/Mail", std::nullopt}});
    EXPECT_EQ(store_.labels, (std::map<std::string, std::string>{{"editor", "Text Editor"},
                                                                 {"kept", "Kept Name"},
                                                                 {"broken", "Broken"},
                                                                 {"tk_app.py", "Tk App"},
                                                                 {"SearchHost", "Windows"},
                                                                 {"xterm", "XTerm"},
                                                                 {"Mail", "Mail"}}));
    EXPECT_EQ(store_.icons.at("kept"), kPicture);  // an icon is never replaced
}

TEST_F(IconWorkTest, FailuresStoreNothingAndStopNothing) {
    catalog_.pictures = {{"a", file_of(kPicture)}, {"b", file_of(kPicture)}};
    store_.labels = {{"a", "Stored"}};
    store_.label_read_fails = true;  // every program counts as unnamed
    store_.icon_check_fails = true;
    process({{"a", "/a", std::nullopt}});
    EXPECT_TRUE(store_.icons.empty());
    EXPECT_EQ(store_.labels.at("a"), "A");

    store_.icon_check_fails = false;
    store_.writes_fail = true;
    process({{"a", "/a", std::nullopt}, {"b", "/b", std::nullopt}});
    EXPECT_TRUE(store_.icons.empty());
}

TEST_F(IconWorkTest, StoredActivityIsLookedUpOncePerRunAndShellHostsNever) {
    catalog_.installed = {{"ledger", "/opt/ledger/ledger"}};
    store_.without_icon = std::vector<std::string>{"ledger", "gone", "SearchHost", "Ledger"};
    IconQueue queue;
    std::vector<IconJob> found = work_.queue_missing_icons(store_, catalog_, queue);
    EXPECT_TRUE(work_.queue_missing_icons(store_, catalog_, queue).empty());
    EXPECT_EQ(catalog_.looked_up, (std::vector<std::string>{"ledger", "gone", "Ledger"}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].program, "ledger");
    EXPECT_EQ(found[0].path, "/opt/ledger/ledger");
    EXPECT_EQ(found[0].window_class, std::nullopt);
    // Made by the caller at once, and counted as queued for the run.
    EXPECT_TRUE(queue.take_icon_requests().empty());
    queue.queue_icon("ledger", "/opt/ledger/ledger", 1);
    EXPECT_TRUE(queue.take_icon_requests().empty());

    // A program already queued in this run is not made twice.
    catalog_.installed["mail"] = "/usr/bin/mail";
    store_.without_icon = std::vector<std::string>{"mail"};
    queue.queue_icon("mail", "/usr/bin/mail", 2);
    EXPECT_TRUE(work_.queue_missing_icons(store_, catalog_, queue).empty());

    store_.without_icon.reset();  // an unreadable list does nothing
    EXPECT_TRUE(work_.queue_missing_icons(store_, catalog_, queue).empty());
    EXPECT_EQ(catalog_.looked_up.size(), 4u);
}

TEST(WindowPrograms, InterpretersAreKnownByTheirScriptElseTheirWindowsClass) {
    struct Case {
        std::string exe;
        std::optional<std::vector<std::string>> command_line;
        std::optional<WindowClass> window_class;
        std::string program, path;
    };
    const WindowClass tk{"tk", "Tk"};
    const Case cases[] = {
        {"/usr/bin/xterm", std::vector<std::string>{"xterm", "-e", "python3 x.py"}, tk, "xterm",
         "/usr/bin/xterm"},
        {"/usr/bin/python3.11", std::vector<std::string>{"python3", "/home/u/tk_app.py"}, tk,
         "tk_app.py", "/home/u/tk_app.py"},
        {"/usr/bin/python3.11", std::vector<std::string>{"python3", "tk_app.py"}, tk, "tk_app.py",
         "/usr/bin/python3.11"},
        {"/usr/bin/python3.11", std::vector<std::string>{"python3", "-c", "import x"}, tk, "Tk",
         "/usr/bin/python3.11"},
        {"/usr/bin/python3.11", std::nullopt, WindowClass{"only", ""}, "only",
         "/usr/bin/python3.11"},
        {"/usr/bin/python3.11", std::nullopt, std::nullopt, "python3.11", "/usr/bin/python3.11"},
        {"/usr/lib/jvm/bin/java",
         std::vector<std::string>{"java", "-cp", "app.jar", "org.example.Ledger"}, std::nullopt,
         "Ledger", "/usr/lib/jvm/bin/java"},
    };
    for (const Case& c : cases) {
        WindowProgram p = program_of_process(c.exe, c.command_line, c.window_class);
        EXPECT_EQ(p.program, c.program) << c.exe;
        EXPECT_EQ(p.path, c.path) << c.exe;
    }

    // Through the desktop: only an interpreter's command line is read.
    FakeDesktop desktop;
    desktop.windows = {{1, {u"Ledger", 10, true}}, {2, {u"Shell", 11, true}}};
    desktop.processes = {{10, u"/usr/bin/python3.11"}, {11, u"/usr/bin/xterm"}};
    desktop.command_lines = {{10, {"python3", "/opt/ledger.py"}}, {11, {"xterm"}}};
    EXPECT_EQ(window_program(desktop, 1)->program, "ledger.py");
    EXPECT_EQ(window_program(desktop, 2)->program, "xterm");
    EXPECT_EQ(desktop.calls.command_line, 1);
}

}  // namespace
}  // namespace tidemark
