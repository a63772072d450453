// Browser addresses and file-manager folders read over a scripted
// accessibility bus, through the same lookup the tick thread uses.
#include <gtest/gtest.h>

#include <functional>

#include "base/text.hpp"
#include "capture/window_location.hpp"
#include "platform/fake/fake_atspi_bus.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/linux/atspi_automation.hpp"

namespace tidemark {
namespace {

constexpr uint32_t kPid = 4100;
constexpr WindowId kWindow = 77;

FakeAccessible entry(std::map<std::string, std::string> attributes, std::string name,
                     std::string text, AtspiRole role = AtspiRole::Entry) {
    return FakeAccessible{std::move(name), std::move(attributes), role, std::move(text), {}};
}

FakeAccessible panel(std::vector<FakeAccessible> children) {
    return FakeAccessible{"", {}, std::nullopt, std::nullopt, std::move(children)};
}

FakeAccessible frame(std::string title, std::vector<FakeAccessible> children) {
    return FakeAccessible{
        std::move(title), {}, AtspiRole::Frame, std::nullopt, std::move(children)};
}

// A web page comes before the browser's bar in tree order, with a text
// field that bears the bar's name.
FakeAccessible page_field() {
    return FakeAccessible{"Page",
                          {},
                          AtspiRole::DocumentWeb,
                          std::nullopt,
                          {entry({{"tag", "input"}}, "Address and search bar", "typed words")}};
}

FakeAtspiProgram chromium(std::string title, std::string address) {
    return {
        kPid,
        true,
        FakeAtspiProgram::Search::Right,
        {frame("", {}), frame(std::move(title),
                              {page_field(), panel({entry({{"class", "OmniboxViewViews"}},
                                                          "Adressleiste", std::move(address))})})}};
}

FakeAtspiProgram firefox(std::string title, std::string address) {
    return {kPid,
            true,
            FakeAtspiProgram::Search::Right,
            {frame(std::move(title),
                   {page_field(), panel({entry({{"id", "urlbar-input"}}, "Search",
                                               std::move(address), AtspiRole::Text)})})}};
}

struct Harness {
    FakeDesktop desktop;
    FakeAtspiBus* bus = nullptr;
    std::unique_ptr<AtspiAutomation> automation;
    FakeShellWindows shell;
    std::unique_ptr<LocationLookup> lookup;

    explicit Harness(std::vector<FakeAtspiProgram> programs, std::string title) {
        auto owned = std::make_unique<FakeAtspiBus>();
        bus = owned.get();
        bus->programs = std::move(programs);
        automation = std::make_unique<AtspiAutomation>(std::move(owned), desktop);
        lookup = std::make_unique<LocationLookup>(*automation, shell);
        show(std::move(title));
    }
    void show(std::string title) {
        desktop.windows[kWindow] = FakeWindow{utf8_to_utf16(title), kPid, true};
    }
    std::optional<std::string> look(std::string_view program) {
        return lookup->window_location(kWindow, program,
                                       utf16_to_utf8(desktop.windows[kWindow].title));
    }
};

TEST(AtspiLocation, ReadsTheFrontWindowOfEachKnownProgram) {
    FakeAtspiProgram hung = chromium("Shop - Chromium", "shop.example");
    hung.answers = false;
    FakeAtspiProgram finds_nothing = chromium("Shop - Chromium", "shop.example/walked");
    finds_nothing.search = FakeAtspiProgram::Search::Nothing;
    FakeAtspiProgram finds_wrongly = chromium("Shop - Chromium", "shop.example/checked");
    finds_wrongly.search = FakeAtspiProgram::Search::Wrong;
    FakeAtspiProgram other_process = chromium("Shop - Chromium", "shop.example");
    other_process.pid = kPid + 1;
    FakeAtspiProgram named_only = {
        kPid,
        true,
        FakeAtspiProgram::Search::Right,
        {frame("Shop - Brave",
               {panel({entry({}, "Address and search bar", "shop.example/named")})})}};
    FakeAtspiProgram no_bar = {
        kPid, true, FakeAtspiProgram::Search::Right, {frame("Shop - Chromium", {page_field()})}};
    FakeAtspiProgram thunar = {
        kPid,
        true,
        FakeAtspiProgram::Search::Right,
        {frame("Acme - Thunar",
               {panel({entry({}, "", "/home/me/Clients/Acme/", AtspiRole::Text)}), page_field()})}};

    struct Case {
        const char* what;
        std::vector<FakeAtspiProgram> programs;
        std::string title;
        std::string program;
        std::optional<std::string> location;
    };
    const Case cases[] = {
        {"chromium by class",
         {chromium("Shop - Chromium", "shop.example/a")},
         "Shop - Chromium",
         "chromium",
         "shop.example/a"},
        {"chrome",
         {chromium("Shop - Chrome", "shop.example/b")},
         "Shop - Chrome",
         "chrome",
         "shop.example/b"},
        {"bar found by its name", {named_only}, "Shop - Brave", "brave", "shop.example/named"},
        {"firefox-esr",
         {firefox("Shop — Firefox", "https://shop.example/c")},
         "Shop — Firefox",
         "firefox-esr",
         "https://shop.example/c"},
        {"thunar", {thunar}, "Acme - Thunar", "thunar", "/home/me/Clients/Acme"},
        {"private window",
         {chromium("Shop - Chromium (Incognito)", "shop.example")},
         "Shop - Chromium (Incognito)",
         "chromium",
         std::nullopt},
        {"no address bar", {no_bar}, "Shop - Chromium", "chromium", std::nullopt},
        {"program does not answer", {hung}, "Shop - Chromium", "chromium", std::nullopt},
        {"search answers nothing: walked",
         {finds_nothing},
         "Shop - Chromium",
         "chromium",
         "shop.example/walked"},
        {"search answers wrongly: walked",
         {finds_wrongly},
         "Shop - Chromium",
         "chromium",
         "shop.example/checked"},
        {"same title in another process",
         {other_process},
         "Shop - Chromium",
         "chromium",
         std::nullopt},
        {"title differs from every frame",
         {chromium("Shop - Chromium", "shop.example")},
         "Cart - Chromium",
         "chromium",
         std::nullopt},
        {"not a known program",
         {chromium("Shop - Chromium", "shop.example")},
         "Shop - Chromium",
         "chromium-helper",
         std::nullopt},
    };
    for (const Case& c : cases) {
        Harness h(c.programs, c.title);
        EXPECT_EQ(h.look(c.program), c.location) << c.what;
    }
}

TEST(AtspiLocation, BrowserAnswersAreRememberedPerWindowAndTitleFailuresToo) {
    FakeAtspiProgram hung = chromium("Shop - Chromium", "shop.example");
    hung.answers = false;
    Harness h({chromium("Shop - Chromium", "shop.example/a"), hung}, "Shop - Chromium");
    h.bus->programs[1].pid = kPid + 1;

    EXPECT_EQ(h.look("chromium"), "shop.example/a");
    int questions = h.bus->calls.questions;
    h.bus->programs[0].frames[1].children[1].children[0].text = "shop.example/changed";
    EXPECT_EQ(h.look("chromium"), "shop.example/a");
    EXPECT_EQ(h.bus->calls.questions, questions);

    // A new title is a new search; a frame that does not answer is asked once.
    h.bus->programs[0].frames[1].name = "Cart - Chromium";
    h.show("Cart - Chromium");
    EXPECT_EQ(h.look("chromium"), "shop.example/changed");
    h.bus->programs[0].answers = false;
    h.show("Orders - Chromium");
    EXPECT_EQ(h.look("chromium"), std::nullopt);
    questions = h.bus->calls.questions;
    EXPECT_EQ(h.look("chromium"), std::nullopt);
    EXPECT_EQ(h.bus->calls.questions, questions);
    EXPECT_EQ(h.bus->calls.lookups, 3);

    // A private window is never searched.
    h.show("Orders - Chromium (Incognito)");
    EXPECT_EQ(h.look("chromium"), std::nullopt);
    EXPECT_EQ(h.bus->calls.lookups, 3);
}

// Chromium marks an incognito window only in its frame's name, after the
// title the display shows.
TEST(AtspiLocation, FramesNamedWithTheTitleAndMoreAreTheWindowsToo) {
    auto program = [](std::vector<FakeAccessible> frames) {
        return FakeAtspiProgram{kPid, true, FakeAtspiProgram::Search::Right, std::move(frames)};
    };
    auto browser_frame = [](std::string name, std::string address) {
        return frame(std::move(name),
                     {panel({entry({{"class", "OmniboxViewViews"}}, "", std::move(address))})});
    };
    struct Case {
        const char* what;
        std::vector<FakeAccessible> frames;
        std::vector<std::u16string> names;
        bool is_private;
        std::optional<std::string> location;
    };
    const Case cases[] = {
        {"incognito",
         {browser_frame("Shop - Chromium (Incognito)", "shop.example/secret")},
         {u"Shop - Chromium (Incognito)"},
         true,
         "shop.example/secret"},
        {"ordinary",
         {browser_frame("Shop - Chromium", "shop.example")},
         {u"Shop - Chromium"},
         false,
         "shop.example"},
        // Not the window's: it may not be named on the bus yet, so for
        // now it is withheld as private.
        {"another title that begins alike",
         {browser_frame("Shop - Chromiums", "shop.example")},
         {},
         true,
         std::nullopt},
        {"two of one title: the exact one first, both named",
         {browser_frame("Shop - Chromium (Incognito)", "shop.example/secret"),
          browser_frame("Shop - Chromium", "shop.example")},
         {u"Shop - Chromium", u"Shop - Chromium (Incognito)"},
         true,
         "shop.example"},
    };
    for (const Case& c : cases) {
        Harness h({program(c.frames)}, "Shop - Chromium");
        EXPECT_EQ(h.automation->window_names(kWindow), c.names) << c.what;
        EXPECT_EQ(h.lookup->is_private_window(kWindow, "chromium", "Shop - Chromium"), c.is_private)
            << c.what;
        // The address as the bar shows it, which capture never asks of a
        // private window.
        EXPECT_EQ(h.look("chromium"), c.location) << c.what;
    }

    // Two of one title, told apart by where they stand on the screen.
    for (bool incognito_in_front : {false, true}) {
        Harness h({program({browser_frame("Shop - Chromium (Incognito)", "shop.example/secret"),
                            browser_frame("Shop - Chromium", "shop.example")})},
                  "Shop - Chromium");
        h.bus->extents_of[":1.0 /0"] = WindowRect{10, 10, 800, 600};
        h.bus->extents_of[":1.0 /1"] = WindowRect{40, 40, 800, 600};
        h.desktop.rects[kWindow] =
            incognito_in_front ? WindowRect{10, 10, 800, 600} : WindowRect{40, 40, 800, 600};
        EXPECT_EQ(h.lookup->is_private_window(kWindow, "chromium", "Shop - Chromium"),
                  incognito_in_front);
        EXPECT_EQ(h.look("chromium"), incognito_in_front ? "shop.example/secret" : "shop.example");
    }
}

// Whether a browser window is private rests on its frames' names: an answer
// that failed, came late or was cut short could have left out the one that
// marks it, so it makes the window private for that sample and is not
// remembered either way.
TEST(AtspiLocation, AWindowIsPrivateWhileTheTreeCannotSayAllOfIt) {
    auto browser_frame = [](std::string name) {
        return frame(std::move(name),
                     {panel({entry({{"class", "OmniboxViewViews"}}, "", "bank.example")})});
    };
    struct Case {
        const char* what;
        std::function<void(Harness&)> fault;
        // The frame of another window beside the one in front, of the same
        // title and place.
        bool twin = false;
    };
    const Case cases[] = {
        {"the browser stalls", [](Harness& h) { h.bus->programs[0].answers = false; }},
        {"its frame list comes late", [](Harness& h) { h.bus->stalled.insert(":1.0 /"); }},
        {"the list of programs comes late", [](Harness& h) { h.bus->lists_programs = false; }},
        {"a frame's name comes late", [](Harness& h) { h.bus->stalled.insert(":1.0 /1"); }},
        {"the private twin's place cannot be read",
         [](Harness& h) { h.bus->extents_of.erase(":1.0 /1"); }, true},
    };
    const std::string title = "Bank statement - Chromium";
    for (const Case& c : cases) {
        for (bool incognito : {true, false}) {
            std::string what = std::string(c.what) + (incognito ? ", incognito" : ", ordinary");
            std::vector<FakeAccessible> frames = {browser_frame("Downloads"),
                                                  browser_frame(title + " (Incognito)")};
            if (c.twin) frames[0] = browser_frame(title);
            if (!incognito) frames[1] = browser_frame(title);
            Harness h({{kPid, true, FakeAtspiProgram::Search::Right, frames}}, title);
            h.desktop.rects[kWindow] = WindowRect{0, 0, 1280, 1024};
            h.bus->extents_of[":1.0 /0"] = WindowRect{0, 0, 1280, 1024};
            h.bus->extents_of[":1.0 /1"] = WindowRect{0, 0, 1280, 1024};
            if (c.twin) h.bus->extents_of[":1.0 /1"] = WindowRect{40, 40, 800, 600};
            c.fault(h);
            // Two ordinary windows are ordinary whichever is in front.
            EXPECT_EQ(h.lookup->is_private_window(kWindow, "chromium", title), incognito || !c.twin)
                << what;
            h.bus->programs[0].answers = true;
            h.bus->stalled.clear();
            h.bus->lists_programs = true;
            h.bus->extents_of[":1.0 /1"] = WindowRect{40, 40, 800, 600};
            // The twin, now readable, stands elsewhere: the window is the
            // ordinary one.
            bool now_private = incognito && !c.twin;
            EXPECT_EQ(h.lookup->is_private_window(kWindow, "chromium", title), now_private) << what;
        }
    }
}

// Two windows of one page that the tree cannot tell apart are both private,
// but only while they cannot: the ordinary one is itself again once its
// title differs. A window found private on its own stays private.
TEST(AtspiLocation, OnlyAnUnambiguousMatchIsRememberedAsPrivate) {
    auto browser_frame = [](std::string name) {
        return frame(std::move(name),
                     {panel({entry({{"class", "OmniboxViewViews"}}, "", "shop.example")})});
    };
    Harness h({{kPid,
                true,
                FakeAtspiProgram::Search::Right,
                {browser_frame("Shop - Chromium (Incognito)"), browser_frame("Shop - Chromium")}}},
              "Shop - Chromium");
    // Both maximised.
    h.desktop.rects[kWindow] = WindowRect{0, 0, 1280, 1024};
    h.bus->extents_of[":1.0 /0"] = WindowRect{0, 0, 1280, 1024};
    h.bus->extents_of[":1.0 /1"] = WindowRect{0, 0, 1280, 1024};
    for (int sample = 0; sample < 3; ++sample) {
        EXPECT_TRUE(h.lookup->is_private_window(kWindow, "chromium", "Shop - Chromium")) << sample;
    }
    // The ordinary window goes to another page.
    h.show("Cart - Chromium");
    h.bus->programs[0].frames[1].name = "Cart - Chromium";
    EXPECT_FALSE(h.lookup->is_private_window(kWindow, "chromium", "Cart - Chromium"));
    EXPECT_EQ(h.look("chromium"), "shop.example");

    // A new window of the same title that the browser has not named on the
    // bus yet: the one frame of that title is the other window's, so the new
    // one is private until it is named, and then for good.
    constexpr WindowId kNew = 79;
    h.desktop.windows[kNew] = FakeWindow{u"Cart - Chromium", kPid, true};
    for (int sample = 0; sample < 3; ++sample) {
        EXPECT_TRUE(h.lookup->is_private_window(kNew, "chromium", "Cart - Chromium")) << sample;
    }
    h.bus->programs[0].frames.push_back(browser_frame("Cart - Chromium (Incognito)"));
    h.bus->extents_of[":1.0 /2"] = WindowRect{0, 0, 1280, 1024};
    h.desktop.rects[kNew] = WindowRect{0, 0, 1280, 1024};
    h.desktop.rects[kWindow] = WindowRect{40, 40, 800, 600};
    h.bus->extents_of[":1.0 /1"] = WindowRect{40, 40, 800, 600};
    EXPECT_TRUE(h.lookup->is_private_window(kNew, "chromium", "Cart - Chromium"));
    h.desktop.windows.erase(kNew);
    h.bus->programs[0].frames.pop_back();
    EXPECT_TRUE(h.lookup->is_private_window(kNew, "chromium", "Cart - Chromium"));

    // Alone with its title, the incognito window is private for good, even
    // once the tree no longer serves it.
    constexpr WindowId kIncognito = 78;
    h.desktop.windows[kIncognito] = FakeWindow{u"Shop - Chromium", kPid, true};
    EXPECT_TRUE(h.lookup->is_private_window(kIncognito, "chromium", "Shop - Chromium"));
    h.desktop.windows[kIncognito].title = u"Tea - Chromium";
    h.bus->programs[0].frames.erase(h.bus->programs[0].frames.begin());
    EXPECT_TRUE(h.lookup->is_private_window(kIncognito, "chromium", "Tea - Chromium"));
}

// A file manager's location field holds what the user types before the
// window goes there: only the folder the window's title shows is an answer.
TEST(AtspiLocation, ThunarFieldCountsOnlyWhenTheTitleShowsItsFolder) {
    struct Case {
        const char* field;
        const char* title;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"/home/me/Clients/Acme Dental/", "Acme Dental - Thunar", "/home/me/Clients/Acme Dental"},
        {"/home/me/Clients/Acme Dental", "acme dental - thunar", "/home/me/Clients/Acme Dental"},
        {"/home/me/Clients/Acme Dental", "/home/me/Clients/Acme Dental - Thunar",
         "/home/me/Clients/Acme Dental"},
        {"/home/me/Clients/Ac", "Acme Dental - Thunar", std::nullopt},
        {"/home/me/Clients/", "Acme Dental - Thunar", std::nullopt},
        {"/home/me/Clients/Acme Dental/Old", "Acme Dental - Thunar", std::nullopt},
        {"/home/me/Clients/Acme", "Acme Dental - Thunar", std::nullopt},
    };
    for (const Case& c : cases) {
        Harness h({{kPid,
                    true,
                    FakeAtspiProgram::Search::Right,
                    {frame(c.title, {panel({entry({}, "", c.field, AtspiRole::Text)})})}}},
                  c.title);
        EXPECT_EQ(h.look("thunar"), c.folder) << c.field << " in " << c.title;
    }
}

// Right after assistive technology is announced, or while a browser is
// still building its tree, a miss is not remembered: a later sample of the
// same window and title finds the bar once the tree is there.
TEST(AtspiLocation, MissesWhileTheTreeIsBeingBuiltAreAskedAgain) {
    struct Case {
        const char* what;
        std::vector<FakeAtspiProgram> before;
        bool just_announced;
    };
    FakeAtspiProgram empty_frame = chromium("Shop - Chromium", "");
    empty_frame.frames[1].children.clear();
    const Case cases[] = {
        {"program not on the bus yet, just announced", {}, true},
        {"window not named on the bus yet", {chromium("New Tab - Chromium", "")}, false},
        {"window without elements yet", {empty_frame}, false},
        {"tree without the bar yet, just announced",
         {{kPid,
           true,
           FakeAtspiProgram::Search::Right,
           {frame("Shop - Chromium", {page_field()})}}},
         true},
    };
    for (const Case& c : cases) {
        Harness h(c.before, "Shop - Chromium");
        h.bus->just_announced = c.just_announced;
        EXPECT_EQ(h.look("chromium"), std::nullopt) << c.what;
        h.bus->programs = {chromium("Shop - Chromium", "shop.example/a")};
        h.bus->just_announced = false;
        EXPECT_EQ(h.look("chromium"), "shop.example/a") << c.what;
        EXPECT_EQ(h.bus->calls.lookups, 2) << c.what;
    }

    // A window that never fills in is searched a bounded number of times.
    Harness h({empty_frame}, "Shop - Chromium");
    for (int i = 0; i < LocationLookup::kEarlyMissRetries + 3; ++i) {
        EXPECT_EQ(h.look("chromium"), std::nullopt);
    }
    EXPECT_EQ(h.bus->calls.lookups, LocationLookup::kEarlyMissRetries + 1);
}

TEST(AtspiLocation, ConnectsWhenMadeAsksFoldersEverySampleAndTriesAMissingBusAgain) {
    Harness h({{kPid,
                true,
                FakeAtspiProgram::Search::Right,
                {frame("Acme - Thunar", {entry({}, "", "/home/me/Acme", AtspiRole::Text)})}}},
              "Acme - Thunar");
    // Announced before any lookup, for the browsers started from now on.
    EXPECT_EQ(h.bus->calls.connect, 1);
    EXPECT_EQ(h.bus->calls.lookups, 0);
    EXPECT_EQ(h.look("thunar"), "/home/me/Acme");
    // Another folder of the same name.
    h.bus->programs[0].frames[0].children[0].text = "/srv/old/Acme/";
    EXPECT_EQ(h.look("thunar"), "/srv/old/Acme");
    EXPECT_EQ(h.bus->calls.lookups, 2);

    Harness none({chromium("Shop - Chromium", "shop.example")}, "Shop - Chromium");
    none.bus->bus_exists = false;
    EXPECT_EQ(none.look("chromium"), std::nullopt);
    none.show("Cart - Chromium");
    none.bus->programs[0].frames[1].name = "Cart - Chromium";
    none.bus->bus_exists = true;
    EXPECT_EQ(none.look("chromium"), "shop.example");
}

}  // namespace
}  // namespace tidemark
