#include "capture/foreground.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.hpp"

namespace tidemark {
namespace {

TEST(ProgramFromPath, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Tools\\Editor.EXE", "Editor"},
        {"C:\\Tools\\Editor.Exe", "Editor"},
        {"C:/Tools/editor.exe", "editor"},
        {"C:\\Tools/editor.exe", "editor"},
        {"C:\\Tools\\archive.tar.exe", "archive.tar"},
        {"C:\\Tools\\setup.exe.old", "setup.exe.old"},
        {"C:\\Tools\\run.ex", "run.ex"},
        {"C:\\Tools\\runner.com", "runner.com"},
        {"C:\\Tools\\noext", "noext"},
        {"C:\\Tools\\dot.", "dot."},
        {"C:/Tools/.exe", ""},
        {"C:\\My.Tools\\runner", "runner"},
        {"editor.exe", "editor"},
        {"C:\\Tools\\", ""},
        {"", ""},
        {"/usr/lib/firefox/firefox", "firefox"},
        {"C:\\Tools\\caf\xC3\xA9.\xC3\x89XE", "caf\xC3\xA9.\xC3\x89XE"},  // only ASCII case folds
    };
    for (const auto& [path, program] : cases) EXPECT_EQ(program_from_path(path), program) << path;
}

TEST(IdleSecs, WrapSafeWholeSeconds) {
    EXPECT_EQ(idle_secs_from_ticks({5000, 4294967296u - 1000}), 6u);  // counter wrapped
    EXPECT_EQ(idle_secs_from_ticks({10'999, 10'000}), 0u);
    EXPECT_EQ(idle_secs_from_ticks({11'000, 10'000}), 1u);
    EXPECT_EQ(idle_secs_from_ticks({4294967295u, 0}), 4'294'967u);
}

class Sampler : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop.foreground = 7;
        desktop.windows[7] = {u"Report.docx - Writer", 42};
        desktop.processes[42] = u"C:\\Office\\Writer.EXE";
        desktop.ticks = InputTicks{50'000, 47'500};
    }
    std::optional<ForegroundSample> sample(int64_t time = 1'700'000'000) {
        return sample_foreground(desktop, locations, icons, time);
    }

    FakeDesktop desktop;
    FakeUiAutomation automation;
    FakeShellWindows shell;
    LocationLookup locations{automation, shell};
    IconQueue icons;
};

TEST_F(Sampler, SampleOfTheForegroundWindow) {
    std::optional<ForegroundSample> s = sample(1'700'000'123);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->program, "Writer");
    EXPECT_EQ(s->title, "Report.docx - Writer");
    EXPECT_EQ(s->location, std::nullopt);
    EXPECT_EQ(s->time, 1'700'000'123);
    EXPECT_EQ(s->idle_secs, 2u);

    // The program goes onto the icon queue once per run, with its full path.
    ASSERT_TRUE(sample());
    std::vector<IconRequest> queued = icons.take_icon_requests();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].program, "Writer");
    EXPECT_EQ(queued[0].path, "C:\\Office\\Writer.EXE");
    EXPECT_TRUE(icons.take_icon_requests().empty());

    desktop.ticks.reset();
    EXPECT_EQ(sample()->idle_secs, 0u);
}

TEST_F(Sampler, NoSampleWhenWindowProcessOrPathIsMissing) {
    desktop.foreground.reset();
    EXPECT_FALSE(sample());

    desktop.foreground = 8;  // closed before its owner was asked
    EXPECT_FALSE(sample());

    desktop.foreground = 7;
    desktop.processes.erase(42);  // the process has ended
    EXPECT_FALSE(sample());

    desktop.processes[42] = u"C:\\" + std::u16string(512, u'x') + u".exe";  // 519 units
    ASSERT_TRUE(sample());
    desktop.processes[42] += u"x";  // 520 units: does not fit
    EXPECT_FALSE(sample());
}

TEST_F(Sampler, EmptyProgramStillQueuesItsIcon) {
    desktop.processes[42] = u"C:\\Tools\\.exe";
    std::optional<ForegroundSample> s = sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->program, "");
    ASSERT_EQ(icons.take_icon_requests().size(), 1u);
}

TEST_F(Sampler, TitleIsCutInUnitsBeforeDecoding) {
    // 510 units, then a surrogate pair whose low half is unit 512.
    desktop.windows[7].title = std::u16string(510, u'a') + u"\U0001F600" + u"tail";
    std::optional<ForegroundSample> s = sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, std::string(510, 'a') + "\xEF\xBF\xBD");

    desktop.windows[7].title = std::u16string(u"ab") + char16_t(0xDC00) + u"cd";
    EXPECT_EQ(sample()->title,
              "ab\xEF\xBF\xBD"
              "cd");

    desktop.windows[7].title = std::u16string(u"ab") + char16_t(0xD800) + u"cd";
    EXPECT_EQ(sample()->title,
              "ab\xEF\xBF\xBD"
              "cd")
        << "the unit after a lone high half stays";

    desktop.windows[7].title.clear();
    EXPECT_EQ(sample()->title, "");
}

TEST_F(Sampler, BrowserAddressOrNothing) {
    desktop.processes[42] = u"C:\\Browsers\\Chrome.exe";
    automation.values[7] = u"shop.example/orders";
    EXPECT_EQ(sample()->location, "shop.example/orders");

    desktop.windows[7].title = u"Another page";
    automation.values[7] = std::nullopt;  // the address bar can't be found
    std::optional<ForegroundSample> s = sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->location, std::nullopt);
}

TEST_F(Sampler, PrivateBrowserWindowsCarryNoTitleOrPlace) {
    // Chromium says that a window is incognito only in the tree's name of it.
    desktop.processes[42] = u"/usr/lib/chromium/chromium";
    desktop.windows[7].title = u"Zebra secret plans - Chromium";
    automation.names[7] = {u"Zebra secret plans - Chromium (Incognito)"};
    automation.values[7] = u"127.0.0.1:8080/secret.html";
    desktop.windows[8] = {u"Plans - Chromium", 42};
    automation.names[8] = {u"Plans - Chromium"};
    automation.values[8] = u"127.0.0.1:8080/plans.html";

    std::optional<ForegroundSample> s = sample();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->is_private);
    EXPECT_EQ(s->program, "chromium");
    EXPECT_EQ(s->title, "");
    EXPECT_EQ(s->location, std::nullopt);
    EXPECT_EQ(automation.calls.first_value, 0) << "a private window's address is never read";

    // An ordinary window of the same browser beside it.
    desktop.foreground = 8;
    s = sample();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->is_private);
    EXPECT_EQ(s->title, "Plans - Chromium");
    EXPECT_EQ(s->location, "127.0.0.1:8080/plans.html");

    // Once seen private, the window stays so, whatever its title and
    // whether the tree still answers.
    desktop.foreground = 7;
    desktop.windows[7].title = u"Another secret - Chromium";
    automation.names.erase(7);
    s = sample();
    EXPECT_TRUE(s->is_private);
    EXPECT_EQ(s->title, "");

    // Two windows of one title that the tree cannot tell apart: a private
    // one among them is enough.
    desktop.foreground = 8;
    desktop.windows[8].title = u"Inbox - Chromium";
    automation.names[8] = {u"Inbox - Chromium", u"Inbox - Chromium (Incognito)"};
    EXPECT_TRUE(sample()->is_private);

    // A marker in the title needs no tree, in any program.
    desktop.foreground = 9;
    desktop.windows[9] = {u"Zebra \u2014 Mozilla Firefox Private Browsing", 43};
    desktop.processes[43] = u"/usr/lib/firefox-esr/firefox-esr";
    int asked = automation.calls.window_names;
    s = sample();
    EXPECT_TRUE(s->is_private);
    EXPECT_EQ(s->title, "");
    EXPECT_EQ(automation.calls.window_names, asked);
}

TEST_F(Sampler, BrowserWindowIsWithheldWhileTheTreeMayStillNameIt) {
    desktop.processes[42] = u"/usr/lib/chromium/chromium";
    desktop.windows[7].title = u"Zebra secret plans - Chromium";
    automation.misses_may_pass = true;
    for (int i = 0; i < LocationLookup::kEarlyMissRetries; ++i) {
        std::optional<ForegroundSample> s = sample();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->is_private) << i;
        EXPECT_EQ(s->title, "");
    }
    // It never named the window: nothing says it is private.
    EXPECT_EQ(sample()->title, "Zebra secret plans - Chromium");
    EXPECT_EQ(sample()->title, "Zebra secret plans - Chromium");

    // Without a tree at all there is nothing to wait for.
    desktop.windows[7].title = u"Other - Chromium";
    automation.misses_may_pass = false;
    EXPECT_EQ(sample()->title, "Other - Chromium");

    // Other programs are never asked.
    int asked = automation.calls.window_names;
    desktop.processes[42] = u"C:\\Office\\Writer.EXE";
    EXPECT_FALSE(sample()->is_private);
    EXPECT_EQ(automation.calls.window_names, asked);
}

TEST(IconQueue, EachProgramOnceAndLetterCaseCounts) {
    IconQueue q;
    q.queue_icon("editor", "/a/editor");
    q.queue_icon("editor", "/b/editor");
    q.queue_icon("Editor", "/c/Editor");
    std::vector<IconRequest> taken = q.take_icon_requests();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].path, "/a/editor");
    EXPECT_EQ(taken[1].program, "Editor");
    q.queue_icon("editor", "/d/editor");
    EXPECT_TRUE(q.take_icon_requests().empty()) << "taken requests are not queued again";
}

}  // namespace
}  // namespace tidemark
