#include "platform/linux/autostart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace tidemark;

TEST(Autostart, ExecValueQuotesTheProgram) {
    struct Case {
        const char* program;
        const char* want;
    };
    for (auto c : std::vector<Case>{
             {"/opt/tidemark/tidemark", R"("/opt/tidemark/tidemark" --hidden)"},
             {"/home/a b/tidemark", R"("/home/a b/tidemark" --hidden)"},
             {"/x/\"q\"/$HOME/`id`", R"("/x/\\"q\\"/\\$HOME/\\`id\\`" --hidden)"},
             {"/x\\y", R"("/x\\\\y" --hidden)"},
             {"/100%/t", R"("/100%%/t" --hidden)"},
             {"/a\nb", R"("/a\nb" --hidden)"},
         }) {
        EXPECT_EQ(desktop_exec_value(c.program, "--hidden"), c.want) << c.program;
    }
}

TEST(Autostart, EnableWritesTheEntry) {
    std::random_device rd;
    auto dir =
        std::filesystem::temp_directory_path() / ("tidemark-autostart-" + std::to_string(rd()));
    XdgAutostart autostart("/opt/My Apps/tidemark", dir / "config");
    ASSERT_TRUE(autostart.enable());
    ASSERT_TRUE(autostart.enable());  // writing it again is fine
    EXPECT_EQ(autostart.entry_path(), dir / "config/autostart/com.marrowfen.tidemark.desktop");
    std::ifstream in(autostart.entry_path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.str().find("\nExec=\"/opt/My Apps/tidemark\" --hidden\n"), std::string::npos);
    EXPECT_NE(text.str().find("\nIcon=com.marrowfen.tidemark\n"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/autostart"), {}), 1);

    // A configuration folder that is a file cannot take the entry.
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(XdgAutostart("/t", dir / "file").enable());
    std::filesystem::remove_all(dir);
}
