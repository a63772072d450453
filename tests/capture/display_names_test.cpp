#include "capture/display_names.hpp"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

TEST(DisplayNames, FromTheDesktopsTextsElseFromTheProcessName) {
    using O = std::optional<std::string>;
    struct Case {
        std::string program;
        O description, product;
        std::string want;
    };
    const Case cases[] = {
        {"ApplicationFrameHost", "Frame", "Host", "Windows"},
        {"editor", "  Text   Editor ", std::nullopt, "Text Editor"},
        {"editor", "Text\tEditor\n", std::nullopt, "Text Editor"},
        {"notepad", "Notepad", "Windows Operating System", "Notepad"},
        {"suite", "Application", "Office Suite", "Office Suite"},
        {"suite", "APPLICATION", std::nullopt, "Suite"},
        {"host", "Application Host", std::nullopt, "Application Host"},
        {"foo", "Foo", "Foo Tools", "Foo Tools"},
        {"foo", "FOO", std::nullopt, "Foo"},
        {"bell", "Ring\x07r", "Bell Maker", "Bell Maker"},
        {"bad", "Bro\xEF\xBF\xBDken", std::nullopt, "Bad"},
        {"blank", "   ", "Blank Pad", "Blank Pad"},
        {"my_tool-v2", std::nullopt, std::nullopt, "My Tool V2"},
        {"code.beta", std::nullopt, std::nullopt, "Code"},
        {"tk_app.py", std::nullopt, std::nullopt, "Tk App"},
        {"WINWORD", std::nullopt, std::nullopt, "WINWORD"},
        {".hidden", std::nullopt, std::nullopt, ".hidden"},
        {"a-b__c", std::nullopt, std::nullopt, "A B C"},
        {"-", std::nullopt, std::nullopt, ""},
        {"\xC3\x9F"
         "ig",
         std::nullopt, std::nullopt, "SSig"},
        {"\xC3\xA9t\xC3\xA9", std::nullopt, std::nullopt, "\xC3\x89t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_name_for(c.program, c.description, c.product), c.want) << c.program;
    }
}

TEST(DisplayNames, NamesWrittenToBeShownKeepTheirOwnLetterCase) {
    EXPECT_EQ(display_name_for_shown("xterm", "XTerm", std::nullopt), "XTerm");
    EXPECT_EQ(display_name_for_shown("xterm", "xterm", std::nullopt), "Xterm");
    EXPECT_EQ(display_name_for_shown("app", "Application", std::nullopt), "App");
    EXPECT_EQ(display_name_for("xterm", "XTerm", std::nullopt), "Xterm");
}

TEST(DisplayNames, UsableLabels) {
    for (const char* good : {"Editor", "Caf\xC3\xA9 \xE2\x80\x94 Menu"})
        EXPECT_TRUE(usable_label(good));
    for (std::string bad :
         {std::string(), std::string("a\nb"), std::string("a\x7F"), std::string("a\xC2\x85"),
          std::string("\xEF\xBF\xBD"), std::string("nul\0x", 5)}) {
        EXPECT_FALSE(usable_label(bad)) << bad;
    }
}

TEST(DisplayNames, LongNamesAreCutOnACharacterBoundary) {
    // A desktop entry's Name of 100,000 characters, each "é" two bytes.
    std::string huge;
    for (int i = 0; i < 100000; ++i) huge += "\xC3\xA9";
    std::string want;
    for (size_t i = 0; i < kMaxDisplayNameChars; ++i) want += "\xC3\xA9";
    EXPECT_EQ(display_name_for_shown("tool", huge, std::nullopt), want);
    EXPECT_EQ(display_name_for("tool", std::nullopt, huge), want);
    EXPECT_TRUE(usable_label(want));
    // A name stored whole before is made again rather than shown.
    EXPECT_FALSE(usable_label(want + "e"));

    // Words cut at a space lose it; a long process name is cut too.
    const std::string words = std::string(kMaxDisplayNameChars - 1, 'a') + " tail";
    EXPECT_EQ(display_name_for("tool", words, std::nullopt),
              std::string(kMaxDisplayNameChars - 1, 'a'));
    EXPECT_EQ(display_name_for(std::string(300, 'x'), std::nullopt, std::nullopt).size(),
              kMaxDisplayNameChars);
}

}  // namespace
}  // namespace tidemark
