// The desktop's knowledge of installed programs, over a fixture folder of
// desktop entries, icon themes and package folders written by the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/desktop_catalog.hpp"
#include "platform/linux/key_file.hpp"
#include "platform/linux/sandbox_paths.hpp"
#include "platform/program_command.hpp"

namespace tidemark {
namespace {

namespace fs = std::filesystem;

class Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tidemark-entries-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path write(const fs::path& rel, std::string_view text) {
        fs::path file = root_ / rel;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // A file that passes for a PNG, told apart by its tag.
    fs::path png(const fs::path& rel, std::string_view tag) {
        return write(rel, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(tag));
    }
    // A PNG by its tag, an SVG or XPM by its format and whole text.
    static std::string tag_of(const std::optional<PictureFile>& file) {
        if (!file) return "nothing";
        const std::string text(file->bytes.begin(), file->bytes.end());
        switch (file->format) {
            case PictureFile::Format::Png:
                return text.substr(8);
            case PictureFile::Format::Svg:
                return "svg " + text;
            case PictureFile::Format::Xpm:
                return "xpm " + text;
            case PictureFile::Format::Svgz:
                return "svgz " + text;
        }
        return "?";
    }

    CatalogFolders folders(std::string locale = "en_GB.UTF-8", std::string theme = "") {
        CatalogFolders f;
        f.data_folders = {root_ / "home", root_ / "usr", root_ / "flatpak/exports/share",
                          root_ / "snapd"};
        f.icons.theme_bases = {root_ / "home/icons", root_ / "usr/icons"};
        f.icons.pixmaps = {root_ / "usr/pixmaps"};
        f.icons.theme = std::move(theme);
        f.path_folders = {root_ / "bin"};
        f.snap_root = root_ / "snap";
        f.locale = std::move(locale);
        return f;
    }

    // The fixture desktop: one of each kind of entry the catalog must read.
    void populate() {
        write("usr/applications/ledger.desktop",
              "# a comment\n[Desktop Entry]\nType=Application\nName=Ledger\n"
              "Name[de]=Kassenbuch\nName[de_AT]=Kassabuch\nExec=" +
                  (root_ / "opt/ledger").string() +
                  " %U\nIcon=ledger\n[Desktop Action new]\n"
                  "Name=New ledger\nExec=other\n");
        write("opt/ledger", "#!/bin/sh\n");
        write("usr/applications/ledger-batch.desktop",
              "[Desktop Entry]\nType=Application\nName=Batch Edit\nExec=ledger --batch %F\n");
        // Hidden, and found the same ways as ledger.desktop, before it.
        write("usr/applications/ledger-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Ledger URL Handler\nNoDisplay=true\n"
              "Exec=ledger --handle %u\nStartupWMClass=Ledger\n");
        write("usr/applications/tool-helper.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\\sHelper\nNoDisplay=true\n"
              "Exec=env LANG=C tool\nIcon=tool\n");
        write("usr/applications/kde/notes.desktop",
              "[Desktop Entry]\nType=Application\nName = Notes\nExec=python3 -u "
              "/opt/notes/notes.py\nIcon=notes\nStartupWMClass=NotesWindow\n");
        write("usr/applications/org.example.Viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"/opt/my viewer/view\" %f\n"
              "Icon=" +
                  (root_ / "usr/pixmaps/viewer.png").string() + "\n");
        png("usr/pixmaps/viewer.png", "viewer");
        write("home/applications/masked.desktop",
              "[Desktop Entry]\nType=Application\nHidden=true\n");
        write("usr/applications/masked.desktop",
              "[Desktop Entry]\nType=Application\nName=Masked\nExec=masked\n");
        write("usr/applications/link.desktop",
              "[Desktop Entry]\nType=Link\nName=Site\nExec=site\n");
        write(
            "usr/applications/evil.desktop",
            "[Desktop Entry]\nType=Application\nName=Evil\nExec=evil\nIcon=../../../etc/passwd\n");
        write("usr/applications/evil2.desktop",
              "[Desktop Entry]\nType=Application\nName=Evil Two\nExec=evil2\nIcon=" +
                  (root_ / "usr/icons/../../secret.png").string() + "\n");
        png("secret.png", "secret");
        write("usr/applications/evil3.desktop",
              "[Desktop Entry]\nType=Application\nName=Evil Three\nExec=evil3\nIcon=" +
                  (root_ / "secret.png").string() + "\n");

        // Themes: hicolor has 16, 24 and 48; the user's theme inherits hicolor.
        png("usr/icons/hicolor/16x16/apps/ledger.png", "ledger16");
        png("usr/icons/hicolor/24x24/apps/ledger.png", "ledger24");
        png("usr/icons/hicolor/48x48/apps/ledger.png", "ledger48");
        png("usr/icons/hicolor/16x16@2/apps/notes.png", "notes16@2");
        png("usr/icons/hicolor/64x64/apps/notes.png", "notes64");
        write("usr/icons/hicolor/scalable/apps/tool.svg", "<svg/>");
        // At one size a PNG comes first; a drawing is nearer 32 than 48.
        write("usr/icons/hicolor/scalable/apps/notes.svg", "<svg/>");
        png("usr/icons/hicolor/48x48/apps/gauge.png", "gauge48");
        write("usr/icons/hicolor/scalable/apps/gauge.svg",
              "<?xml version=\"1.0\"?>\n<!-- gauge -->\n<svg width=\"9\"/>");
        write("usr/applications/gauge.desktop",
              "[Desktop Entry]\nType=Application\nName=Gauge\nExec=gauge\nIcon=gauge\n");
        // Older programs: an XPM among the plain pictures; a file's bytes,
        // not its name, tell what it is.
        write("usr/pixmaps/oldterm.xpm", "/* XPM */\nstatic char *x[] = {};");
        write("usr/applications/oldterm.desktop",
              "[Desktop Entry]\nType=Application\nName=Old Term\nExec=oldterm\nIcon=oldterm\n");
        write("usr/icons/hicolor/32x32/apps/odd.png", "<svg/>");
        write("usr/icons/hicolor/32x32/apps/junk.svg", "not a picture");
        write("usr/applications/odd.desktop",
              "[Desktop Entry]\nType=Application\nName=Odd\nExec=odd\nIcon=odd\n");
        write("usr/applications/junk.desktop",
              "[Desktop Entry]\nType=Application\nName=Junk\nExec=junk\nIcon=junk\n");
        write("home/icons/Fancy/index.theme", "[Icon Theme]\nName=Fancy\nInherits=hicolor\n");
        png("home/icons/Fancy/40x40/apps/ledger.png", "fancy-ledger40");

        // A Flatpak app: its export folder and its own install folder.
        const std::string app = "flatpak/app/org.example.Paint/x86_64/stable/abc123";
        write("flatpak/exports/share/applications/org.example.Paint.desktop",
              "[Desktop Entry]\nType=Application\nName=Paint\nExec=/usr/bin/flatpak run "
              "--branch=stable --command=paint org.example.Paint @@u %U @@\n"
              "Icon=org.example.Paint\n");
        png(app + "/export/share/icons/hicolor/128x128/apps/org.example.Paint.png", "paint128");
        png(app + "/export/share/icons/hicolor/32x32/apps/org.example.Paint.png", "paint32");

        // A snap: its desktop entry names a picture inside the snap.
        write("snapd/applications/tally_tally.desktop",
              "[Desktop Entry]\nType=Application\nName=Tally\nExec=/snap/bin/tally\nIcon=" +
                  (root_ / "snap/tally/7/meta/gui/tally.png").string() + "\n");
        png("snap/tally/7/meta/gui/tally.png", "tally");
        png("snap/other/3/meta/gui/icon.png", "other");
    }

    fs::path root_;
};

TEST_F(Fixture, NamesComeFromTheEntryThatRunsTheProgramOrShowsItsWindow) {
    populate();
    XdgProgramCatalog catalog(folders());
    struct Case {
        std::string program, path, instance, window_class;
        std::optional<std::string> name;
    };
    const std::string paint = (root_ /
                               "flatpak/app/org.example.Paint/x86_64/stable/abc123/"
                               "files/bin/paint")
                                  .string();
    const Case cases[] = {
        {"ledger", "/elsewhere/ledger", "", "Ledger", "Ledger"},      // shown entry beats NoDisplay
        {"ledger", "/usr/bin/ledger", "ledger", "Ledger", "Ledger"},  // its own, not its tool's
        {"other-name", (root_ / "opt/ledger").string(), "", "", "Ledger"},  // by path
        {"tool", "/usr/bin/tool", "", "", "Tool Helper"},             // only a NoDisplay entry
        {"notes.py", "/opt/notes/notes.py", "", "", "Notes"},         // interpreter's script
        {"Tk", "/usr/bin/python3.11", "tk", "NotesWindow", "Notes"},  // StartupWMClass
        {"viewer", "", "org.example.viewer", "", "Viewer"},           // entry id as class
        {"view", "/opt/my viewer/view", "", "", "Viewer"},            // quoted Exec
        {"masked", "/usr/bin/masked", "", "", std::nullopt},          // hidden by a nearer folder
        {"site", "/usr/bin/site", "", "", std::nullopt},              // not an application
        {"paint", paint, "", "", "Paint"},                            // Flatpak's own entry
        {"tally", (root_ / "snap/tally/7/bin/tally").string(), "", "", "Tally"},
        {"unknown", "/usr/bin/unknown", "unknown", "Unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        auto texts = catalog.program_texts({c.program, c.path, c.instance, c.window_class});
        EXPECT_EQ(texts ? texts->description : std::nullopt, c.name) << c.program;
        if (texts) {
            EXPECT_EQ(texts->product, std::nullopt);
        }
    }
}

TEST_F(Fixture, NamesInTheUsersLanguage) {
    populate();
    const std::pair<std::string, std::string> cases[] = {
        {"de_DE.UTF-8", "Kassenbuch"},
        {"de_AT.UTF-8@euro", "Kassabuch"},
        {"de", "Kassenbuch"},
        {"fr_FR.UTF-8", "Ledger"},
        {"C", "Ledger"},
        {"", "Ledger"},
    };
    for (const auto& [locale, name] : cases) {
        XdgProgramCatalog catalog(folders(locale));
        auto texts = catalog.program_texts({"ledger", "", "", ""});
        ASSERT_TRUE(texts) << locale;
        EXPECT_EQ(texts->description, name) << locale;
    }
}

TEST_F(Fixture, PicturesFromThemesNearest32AndOnlyInsideTheExpectedFolders) {
    populate();
    XdgProgramCatalog plain(folders());
    XdgProgramCatalog fancy(folders("C", "Fancy"));
    struct Case {
        ProgramCatalog* catalog;
        std::string program, path;
        std::string want;
    };
    const std::string paint = (root_ /
                               "flatpak/app/org.example.Paint/x86_64/stable/abc123/"
                               "files/bin/paint")
                                  .string();
    const Case cases[] = {
        {&plain, "ledger", "", "ledger24"},        // 24 is nearer 32 than 48
        {&fancy, "ledger", "", "fancy-ledger40"},  // the user's theme first
        {&plain, "notes.py", "", "svg <svg/>"},    // a drawing before a scaled folder
        {&plain, "tool", "", "svg <svg/>"},        // SVG only
        {&plain, "gauge", "", "svg <?xml version=\"1.0\"?>\n<!-- gauge -->\n<svg width=\"9\"/>"},
        {&plain, "oldterm", "", "xpm /* XPM */\nstatic char *x[] = {};"},
        {&plain, "odd", "", "svg <svg/>"},
        {&plain, "junk", "", "nothing"},
        {&plain, "viewer", "/opt/my viewer/view", "viewer"},  // a path inside pixmaps
        {&plain, "evil", "", "nothing"},                      // "../../../etc/passwd"
        {&plain, "evil2", "", "nothing"},                     // an absolute path with ".."
        {&plain, "evil3", "", "nothing"},                     // an absolute path elsewhere
        {&plain, "paint", paint, "paint32"},                  // the package's own theme folder
        {&plain, "unknown", "", "nothing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tag_of(c.catalog->program_picture({c.program, c.path, "", ""})), c.want)
            << c.program;
    }
}

// Themes read through their indexes: folders laid out by context first
// ("apps/48") or by size first ("48x48/apps"), each made for the size its
// index says; an inherited theme's own parents before the next one; hicolor
// and the plain pictures last.
TEST_F(Fixture, IconThemesAreReadThroughTheirIndexes) {
    write("home/icons/Breezy/index.theme",
          "[Icon Theme]\nName=Breezy\nInherits=Papery,Other\n"
          "Directories=apps/16,apps/48,apps/64,apps/30,apps/32px,apps/scalable,apps/big,"
          "../../outside\n"
          "[apps/16]\nSize=16\nType=Fixed\n[apps/48]\nSize=48\nType=Fixed\n"
          "[apps/64]\nSize=64\nType=Fixed\n[apps/30]\nSize=30\n[apps/32px]\nSize=32\nType=Fixed\n"
          "[apps/scalable]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n"
          "[apps/big]\nSize=96\nType=Scalable\nMinSize=40\nMaxSize=256\n"
          "[../../outside]\nSize=32\nType=Fixed\n");
    // The second copy of the index is not read: the first base's wins.
    write("usr/icons/Breezy/index.theme",
          "[Icon Theme]\nName=Breezy\nDirectories=apps/32\n"
          "[apps/32]\nSize=32\n");
    png("home/icons/Breezy/apps/64/mail.png", "breezy-mail64");
    png("usr/icons/Breezy/apps/48/mail.png", "breezy-mail48");  // any base holds the folders
    png("home/icons/Breezy/apps/48/calc.png", "breezy-calc48");
    png("home/icons/Breezy/apps/30/calc.png", "breezy-calc30");  // within the threshold
    png("home/icons/Breezy/apps/30/stamp.png", "breezy-stamp30");
    png("home/icons/Breezy/apps/32px/stamp.png", "breezy-stamp32");
    write("home/icons/Breezy/apps/scalable/draw.svgz", std::string("\x1F\x8B\x08\x00zipped", 10));
    png("home/icons/Breezy/apps/16/draw.png", "breezy-draw16");
    write("home/icons/Breezy/apps/big/paint.svg", "<svg id='big'/>");
    png("home/icons/Breezy/apps/16/paint.png", "breezy-paint16");
    png("home/icons/Breezy/apps/32/ghost.png", "ghost");  // in no index
    // A pipe where a picture should be is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((root_ / "home/icons/Breezy/apps/48/pipe.png").c_str(), 0600), 0);
    png("usr/icons/Breezy/apps/32/ghost.png", "ghost");
    png("home/outside/ghost.png", "outside");

    write("usr/icons/Papery/index.theme",
          "[Icon Theme]\nName=Papery\nInherits=Deep\nDirectories=48x48/apps,32x32/apps\n"
          "[48x48/apps]\nSize=48\n[32x32/apps]\nSize=32\n");
    png("usr/icons/Papery/48x48/apps/term.png", "papery-term48");
    png("usr/icons/Papery/32x32/apps/term.png", "papery-term32");
    write("usr/icons/Deep/index.theme",
          "[Icon Theme]\nName=Deep\nDirectories=24x24/apps\n[24x24/apps]\nSize=24\n");
    png("usr/icons/Deep/24x24/apps/clock.png", "deep-clock");
    write("usr/icons/Other/index.theme",
          "[Icon Theme]\nName=Other\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n");
    png("usr/icons/Other/32x32/apps/clock.png", "other-clock");
    png("usr/icons/hicolor/48x48/apps/ledger.png", "hicolor-ledger");
    png("usr/pixmaps/ghost.png", "pixmap-ghost");

    IconFolders icons = folders("C", "Breezy").icons;
    const std::pair<const char*, std::string> cases[] = {
        {"mail", "breezy-mail48"},    // the nearest size, wherever its base
        {"calc", "breezy-calc30"},    // made for 32 though listed after 48
        {"stamp", "breezy-stamp30"},  // made for 32 within its threshold, and listed first
        {"draw", std::string("svgz \x1F\x8B\x08\x00zipped",
                             15)},         // a compressed drawing, handed over as one
        {"paint", "svg <svg id='big'/>"},  // 40 and up is nearer than 16
        {"term", "papery-term32"},
        {"clock", "deep-clock"},  // Papery's parent before Breezy's second one
        {"ledger", "hicolor-ledger"},
        {"ghost", "pixmap-ghost"},  // a folder no index lists is not the theme's
        {"pipe", "nothing"},
    };
    for (const auto& [name, want] : cases) {
        std::optional<fs::path> file = find_theme_icon(icons, name);
        EXPECT_EQ(tag_of(file ? read_picture_file(*file) : std::nullopt), want) << name;
    }
}

TEST_F(Fixture, PackagedAppLogos) {
    populate();
    png("flatpak/app/org.example.Big/x86_64/stable/c1/export/share/icons/hicolor/32x32/apps/"
        "org.example.Big.png",
        std::string(200000, 'x'));
    XdgProgramCatalog catalog(folders());
    const std::pair<std::string, std::string> cases[] = {
        {"flatpak/app/org.example.Paint/x86_64/stable/abc123/files/bin/paint", "paint32"},
        {"flatpak/app/org.example.Big/x86_64/stable/c1/files/bin/big", "nothing"},  // too big
        {"snap/tally/7/usr/bin/tally", "tally"},  // the entry's picture, inside the snap
        {"snap/other/3/bin/other", "other"},      // no entry: meta/gui/icon.png
        {"snap/../opt/ledger/x", "nothing"},
        {"opt/ledger", "nothing"},  // not a package
    };
    for (const auto& [rel, want] : cases) {
        EXPECT_EQ(tag_of(catalog.package_logo((root_ / rel).string())), want) << rel;
    }
}

TEST_F(Fixture, ProgramsKnownOnlyByNameAreFoundThroughEntriesAndPath) {
    populate();
    write("bin/plain-tool", "#!/bin/sh\n");
    ::chmod((root_ / "bin/plain-tool").c_str(), 0755);
    write("bin/not-runnable", "data");
    write("bin/notepad++", "#!/bin/sh\n");
    ::chmod((root_ / "bin/notepad++").c_str(), 0755);
    XdgProgramCatalog catalog(folders());
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ledger", (root_ / "opt/ledger").string()},
        {"plain-tool", (root_ / "bin/plain-tool").string()},
        {"not-runnable", std::nullopt},
        {"notepad++", std::nullopt},  // a name outside the allowed characters
        {"../bin/plain-tool", std::nullopt},
        {"", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(catalog.find_program(name), want) << name;
}

TEST_F(Fixture, EntriesAreReadAgainOnlyWhenAFolderChanged) {
    populate();
    XdgProgramCatalog catalog(folders());
    DesktopEntryIndex& index = catalog.index();
    const size_t first = index.entries().size();
    index.entries();
    catalog.program_texts({"ledger", "", "", ""});
    EXPECT_EQ(index.reads(), 1);

    // A new entry in a new subfolder (file times may not move within the
    // clock's resolution, so the folder's time is set on purpose).
    write("usr/applications/more/late.desktop",
          "[Desktop Entry]\nType=Application\nName=Late\nExec=late\n");
    fs::last_write_time(root_ / "usr/applications",
                        fs::last_write_time(root_ / "usr/applications") + std::chrono::seconds(5));
    EXPECT_EQ(index.entries().size(), first + 1);
    EXPECT_EQ(index.reads(), 2);
    ASSERT_NE(index.by_id("more-late.desktop"), nullptr);
}

TEST(KeyFiles, TheFirstOfTwoLinesWithOneKeyWins) {
    const KeyFile file = parse_key_file(
        "[Desktop Entry]\nName=First\nName[de]=Erste\nName=Second\nName[de]=Zweite\n"
        "[Desktop Entry]\nName=Third\nIcon=late\n");
    ASSERT_EQ(file.size(), 1u);
    const KeyGroup& group = file.at("Desktop Entry");
    EXPECT_EQ(group.at("Name"), "First");
    EXPECT_EQ(group.at("Name[de]"), "Erste");
    EXPECT_EQ(group.at("Icon"), "late");  // a repeated group adds the keys it is missing
}

TEST(ExecLines, SplitAndTheProgramTheyRun) {
    struct Case {
        std::string exec;
        std::vector<std::string> words;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {"/usr/bin/ledger %U", {"/usr/bin/ledger"}, "ledger"},
        {"\"/opt/my app/run\" --x=%f 100%%", {"/opt/my app/run", "--x=", "100%"}, "run"},
        {"\"/opt/q\\\"uote\"", {"/opt/q\"uote"}, "q\"uote"},
        {"env A=1 tool", {"env", "A=1", "tool"}, "tool"},
        {"python3 -m http.server", {"python3", "-m", "http.server"}, "http.server"},
        {"python3.11", {"python3.11"}, std::nullopt},
        {"sh -c \"echo hi\"", {"sh", "-c", "echo hi"}, std::nullopt},
        {"flatpak run --command=paint org.example.Paint", {}, "paint"},
        {"flatpak run org.example.Paint", {}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = split_exec(c.exec);
        if (!c.words.empty()) {
            EXPECT_EQ(words, c.words) << c.exec;
        }
        auto program = exec_program(words);
        EXPECT_EQ(program ? std::optional(program->program) : std::nullopt, c.program) << c.exec;
    }
}

TEST(InterpretedPrograms, TheScriptOrClassAnInterpreterRuns) {
    struct Case {
        std::string interpreter;
        std::vector<std::string> args;
        std::optional<std::string> name, path;
    };
    const Case cases[] = {
        {"python3.11", {"/home/u/tk_app.py"}, "tk_app.py", "/home/u/tk_app.py"},
        {"python3", {"-u", "-W", "ignore", "./sync.py", "--fast"}, "sync.py", "./sync.py"},
        {"python", {"-c", "print(1)"}, std::nullopt, std::nullopt},
        {"python3", {"-m", "mypkg.tool"}, "mypkg.tool", ""},
        {"python3", {}, std::nullopt, std::nullopt},
        {"java", {"-Xmx1g", "-cp", "a.jar:b.jar", "org.example.Main", "x"}, "Main", ""},
        {"java", {"-jar", "/opt/app/app.jar"}, "app.jar", "/opt/app/app.jar"},
        {"java", {"-m", "mod/org.example.Start"}, "Start", ""},
        {"node", {"--inspect", "-r", "ts-node/register", "server.js"}, "server.js", "server.js"},
        {"node", {"-e", "1"}, std::nullopt, std::nullopt},
        {"bash", {"--norc", "/usr/local/bin/backup"}, "backup", "/usr/local/bin/backup"},
        {"bash", {"-c", "ls"}, std::nullopt, std::nullopt},
        {"dash", {"--", "run.sh"}, "run.sh", "run.sh"},
        {"perl5.36", {"-I", "lib", "tool.pl"}, "tool.pl", "tool.pl"},
        {"ruby3.1", {"-e", "p 1"}, std::nullopt, std::nullopt},
        {"tclsh8.6", {"app.tcl"}, "app.tcl", "app.tcl"},
        {"xterm", {"-e", "bash"}, std::nullopt, std::nullopt},  // not an interpreter
    };
    for (const Case& c : cases) {
        auto target = interpreted_target(c.interpreter, c.args);
        EXPECT_EQ(target ? std::optional(target->name) : std::nullopt, c.name) << c.interpreter;
        EXPECT_EQ(target ? std::optional(target->path) : std::nullopt, c.path) << c.interpreter;
    }
    for (const char* name : {"python3.11", "python", "java", "node", "bash", "sh", "zsh", "perl"}) {
        EXPECT_TRUE(is_interpreter(name)) << name;
    }
    for (const char* name : {"xterm", "chromium", "pythonista", "shell", "javac"}) {
        EXPECT_FALSE(is_interpreter(name)) << name;
    }
}

TEST(SandboxPaths, AppAndRuntimeFoldersAsTheHostSeesThem) {
    const std::string info =
        "[Application]\nname=org.example.Paint\n\n[Instance]\n"
        "app-path=/var/lib/flatpak/app/org.example.Paint/x86_64/stable/abc/files\n"
        "runtime-path=/var/lib/flatpak/runtime/org.example.Platform/x86_64/1/def/files\n";
    EXPECT_EQ(host_path_in_sandbox("/app/bin/paint", info),
              "/var/lib/flatpak/app/org.example.Paint/x86_64/stable/abc/files/bin/paint");
    EXPECT_EQ(host_path_in_sandbox("/usr/bin/python3", info),
              "/var/lib/flatpak/runtime/org.example.Platform/x86_64/1/def/files/bin/python3");
    EXPECT_EQ(host_path_in_sandbox("/opt/x", info), "/opt/x");
    EXPECT_EQ(host_path_in_sandbox("/app/bin/paint", "[Application]\nname=x\n"), "/app/bin/paint");
    EXPECT_EQ(host_path_of_process(::getpid(), "/app/bin/x"), "/app/bin/x");
}

}  // namespace
}  // namespace tidemark
