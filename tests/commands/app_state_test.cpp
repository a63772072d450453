#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "commands/app_state.hpp"
#include "engine/engine.hpp"

using namespace tidemark;

namespace {

std::filesystem::path fresh_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidemark-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

TEST(AppState, OpensTheDatabaseAndBuildsTheEngineWithTheSignInRule) {
    const auto dir = fresh_dir();
    for (bool required : {true, false}) {
        const auto data = dir / (required ? "required" : "free");
        auto state = open_app_state({.data_dir = data, .program = "/bin/true", .require_sign_in = required});
        ASSERT_TRUE(state) << state.error();
        ASSERT_NE((*state)->engine, nullptr);
        EXPECT_TRUE(std::filesystem::is_regular_file(data / "tidemark.db"));
        auto status = (*state)->engine->status(1'700'000'000, 0);
        ASSERT_TRUE(status) << status.error();
        EXPECT_FALSE(status->consented);
        EXPECT_EQ(status->needs_sign_in, required);
        // The browser sign-ins have their cancel flag, clear, and an opener.
        ASSERT_NE((*state)->sso_cancel, nullptr);
        EXPECT_FALSE(*(*state)->sso_cancel);
        EXPECT_TRUE((*state)->browser);
    }
    std::filesystem::remove_all(dir);
}

TEST(AppState, SaysWhyWhenTheFolderOrTheDatabaseCannotBeHad) {
    const auto dir = fresh_dir();
    std::ofstream(dir / "file") << "not a folder";
    auto no_folder = open_app_state({.data_dir = dir / "file" / "data", .program = "/bin/true"});
    ASSERT_FALSE(no_folder);
    EXPECT_NE(no_folder.error().find("could not create its data folder"), std::string::npos);

    std::filesystem::create_directories(dir / "data" / "tidemark.db");
    auto no_database = open_app_state({.data_dir = dir / "data", .program = "/bin/true"});
    ASSERT_FALSE(no_database);
    EXPECT_NE(no_database.error().find("could not open its database"), std::string::npos);
    std::filesystem::remove_all(dir);
}
