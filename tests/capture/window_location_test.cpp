#include "capture/window_location.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.hpp"

namespace tidemark {
namespace {

class Browser : public ::testing::Test {
  protected:
    std::optional<std::string> look(WindowId w, std::string_view program, std::string_view title) {
        return lookup.window_location(w, program, title);
    }
    FakeUiAutomation automation;
    FakeShellWindows shell;
    LocationLookup lookup{automation, shell};
};

TEST_F(Browser, SameWindowAndTitleAskOnce) {
    automation.values[1] = u"https://shop.example/a";
    EXPECT_EQ(look(1, "chrome", "Shop"), "https://shop.example/a");
    automation.values[1] = u"https://shop.example/changed";
    EXPECT_EQ(look(1, "chrome", "Shop"), "https://shop.example/a");
    EXPECT_EQ(automation.calls.first_value, 1);

    // A title differing only in case, or the same title in another window: a new search.
    EXPECT_EQ(look(1, "chrome", "SHOP"), "https://shop.example/changed");
    EXPECT_EQ(automation.calls.first_value, 2);
    automation.values[2] = u"other.example";
    EXPECT_EQ(look(2, "chrome", "SHOP"), "other.example");
    EXPECT_EQ(automation.calls.first_value, 3);

    // A failed search is an answer too.
    EXPECT_EQ(look(3, "chrome", "Blank"), std::nullopt);
    EXPECT_EQ(look(3, "chrome", "Blank"), std::nullopt);
    EXPECT_EQ(automation.calls.first_value, 4);
    EXPECT_EQ(automation.calls.create, 1);
}

TEST_F(Browser, PrivateOrUntitledWindowsAreNeverSearched) {
    automation.values[1] = u"secret.example";
    for (std::string_view title :
         {"New InPrivate tab", "INCOGNITO", "Private Browsing - x", "a private window", ""}) {
        EXPECT_EQ(look(1, "msedge", title), std::nullopt) << title;
    }
    EXPECT_EQ(automation.calls.create + automation.calls.first_value, 0);

    // The cache is left as it was.
    automation.values[1] = u"shop.example";
    look(1, "msedge", "Shop");
    look(1, "msedge", "Incognito");
    EXPECT_EQ(lookup.location_cache_get(1, "Shop"), std::optional<std::string>("shop.example"));
}

TEST_F(Browser, ProgramTableAndConditions) {
    automation.values[1] = u"x.example";
    using P = AutomationProperty;
    const std::vector<std::pair<P, std::u16string>> chromium = {
        {P::ClassName, u"OmniboxViewViews"}, {P::Name, u"Address and search bar"}};
    int title = 0;
    for (std::string_view program :
         {"Chrome", "MSEDGE", "brave", "opera", "vivaldi", "chromium", "vivaldi-bin"}) {
        EXPECT_EQ(look(1, program, std::to_string(++title)), "x.example") << program;
        EXPECT_EQ(automation.last_conditions, chromium) << program;
    }
    for (std::string_view program : {"FireFox", "firefox-esr"}) {
        EXPECT_EQ(look(1, program, program), "x.example");
        EXPECT_EQ(automation.last_conditions,
                  (std::vector<std::pair<P, std::u16string>>{{P::AutomationId, u"urlbar-input"}}));
    }

    int calls = automation.calls.first_value;
    for (std::string_view program :
         {"chrome_proxy", "chrome.exe", "thunar-settings", "writer", ""}) {
        EXPECT_EQ(look(1, program, "t"), std::nullopt) << program;
    }
    EXPECT_EQ(automation.calls.first_value, calls);
}

TEST_F(Browser, AnswersAsReadEmptyIsNothing) {
    const std::u16string search = u" how to cook rice ";
    automation.values[1] = search;
    EXPECT_EQ(look(1, "chrome", "a"), " how to cook rice ");
    automation.values[1] = u"";
    EXPECT_EQ(look(1, "chrome", "b"), std::nullopt);
    automation.values[1] = std::u16string(u"x") + char16_t(0xDFFF);
    EXPECT_EQ(look(1, "chrome", "c"), "x\xEF\xBF\xBD");
}

TEST_F(Browser, AutomationCreationIsRetriedOnTheNextMiss) {
    automation.can_create = false;
    automation.values[1] = u"shop.example";
    EXPECT_EQ(look(1, "chrome", "Shop"), std::nullopt);
    EXPECT_EQ(look(1, "chrome", "Shop"), std::nullopt);  // remembered
    EXPECT_EQ(automation.calls.create, 1);

    automation.can_create = true;
    EXPECT_EQ(look(1, "chrome", "Shop 2"), "shop.example");
    look(1, "chrome", "Shop 3");
    EXPECT_EQ(automation.calls.create, 2) << "made once, then kept";
}

class Explorer : public Browser {
  protected:
    void folders(std::vector<std::optional<FakeShellFolder>> list) {
        shell.folders = std::move(list);
    }
};

TEST_F(Explorer, FolderOfTheMatchingShellWindow) {
    folders({FakeShellFolder{9, u"file:///D:/Other"},
             FakeShellFolder{5, u"file:///C:/Work/Acme%20Ltd"}});
    EXPECT_EQ(look(5, "explorer", "anything"), "C:\\Work\\Acme Ltd");
    EXPECT_EQ(look(5, "explorer", "anything"), "C:\\Work\\Acme Ltd");
    EXPECT_EQ(shell.calls.windows, 2) << "folder lookups are not remembered";
    EXPECT_EQ(shell.calls.location_url, 2) << "only the matching window's address is read";
    EXPECT_EQ(automation.calls.first_value, 0);
}

TEST_F(Explorer, SeveralFoldersAreToldApartByTheTitle) {
    folders({FakeShellFolder{5, u"file:///C:/Work/Acme"}, std::nullopt,
             FakeShellFolder{5, std::nullopt}, FakeShellFolder{5, u"about:blank"},
             FakeShellFolder{5, u"file:///C:/Work/Beta"}});
    EXPECT_EQ(look(5, "Explorer", "BETA"), "C:\\Work\\Beta");
    EXPECT_EQ(look(5, "explorer", "Gamma"), std::nullopt);
}

TEST_F(Explorer, FailuresGiveNothing) {
    folders({FakeShellFolder{5, u"file:///C:/Work/Acme"}, FakeShellFolder{std::nullopt, u"x"}});
    EXPECT_EQ(look(5, "explorer", "Acme"), std::nullopt)
        << "an unreadable handle spoils the lookup";

    folders({FakeShellFolder{5, u"file:///C:/Private%20Window"}});
    EXPECT_EQ(look(5, "explorer", "Private Window"), std::nullopt);
    EXPECT_EQ(look(5, "explorer", ""), std::nullopt);
    EXPECT_EQ(shell.calls.windows, 1);

    shell.folders.reset();
    EXPECT_EQ(look(5, "explorer", "Acme"), std::nullopt);
}

TEST(PickExplorerFolder, Table) {
    struct Case {
        std::vector<std::string> candidates;
        std::string title;
        std::optional<std::string> picked;
    };
    const Case cases[] = {
        {{"C:\\Work\\Acme", "C:\\Work\\Beta"}, "BETA", "C:\\Work\\Beta"},
        {{"C:\\Work\\Acme", "C:\\Work\\Beta"}, "Gamma", std::nullopt},
        {{"C:\\Work\\Beta\\", "D:\\Beta"}, "beta", "C:\\Work\\Beta\\"},
        {{"\\\\nas\\share"}, "Share", "\\\\nas\\share"},
        {{"C:\\Work\\Acme"}, "Work", std::nullopt},
        {{"C:/Work/Acme"}, "Acme", std::nullopt},
        {{"C:/Work/Acme"}, "C:/Work/Acme", "C:/Work/Acme"},
        {{"D:\\"}, "D:", "D:\\"},
        {{"C:\\\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"},
         "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1",
         "C:\\\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_explorer_folder(c.candidates, c.title), c.picked) << c.title;
    }
}

TEST_F(Browser, FileManagerFieldGivesFoldersOnlyAndIsNeverRemembered) {
    struct Case {
        std::optional<std::u16string> field;
        std::optional<std::string> folder;
        const char* title = "Acme - Thunar";
    };
    const Case cases[] = {
        {u"/home/me/Clients/Acme/", "/home/me/Clients/Acme"},
        {u"file:///home/me/Clients/Caf%C3%A9", "/home/me/Clients/Caf\xC3\xA9",
         "Caf\xC3\xA9 - Thunar"},
        {u"shop.example/orders", std::nullopt},
        {u"quarterly report", std::nullopt},
        {u"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        automation.values[7] = c.field;
        EXPECT_EQ(look(7, "Thunar", c.title), c.folder);
    }
    EXPECT_EQ(automation.calls.first_value, static_cast<int>(std::size(cases)));
    EXPECT_EQ(automation.last_conditions,
              (std::vector<std::pair<AutomationProperty, std::u16string>>{
                  {AutomationProperty::ControlType, u"Edit"}}));
    EXPECT_EQ(lookup.location_cache_get(7, "Acme"), std::nullopt);
    EXPECT_EQ(look(7, "thunar", "Private Browsing notes"), std::nullopt);
    EXPECT_EQ(automation.calls.first_value, static_cast<int>(std::size(cases)));
}

TEST(LocationLookup, LinuxHasNoShellFolderList) {
    FakeUiAutomation automation;
    auto shell = make_shell_windows();
    LocationLookup lookup(automation, *shell);
    EXPECT_EQ(lookup.window_location(1, "explorer", "Work"), std::nullopt);
}

}  // namespace
}  // namespace tidemark
