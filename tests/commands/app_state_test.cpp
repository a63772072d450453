#include "commands/app_state.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "engine/repair_worker.hpp"
#include "store/store.hpp"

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
        auto state = open_app_state({.data_dir = data, .require_sign_in = required});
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

// Consent registers the program to start at login, unless the environment
// refuses it; a caller that is not the program registers nothing.
TEST(AppState, OnlyTheProgramRegistersItselfToStartAtLogin) {
    const auto dir = fresh_dir();
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    struct Case {
        const char* name;
        std::filesystem::path program;
        bool refused;
        bool registered;
    };
    const Case cases[] = {
        {"the program", "/opt/tidemark/current/bin/tidemark", false, true},
        {"the program, refused", "/opt/tidemark/current/bin/tidemark", true, false},
        {"no program", "", false, false},
    };
    const auto entry = dir / "config/autostart/com.marrowfen.tidemark.desktop";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "config");
        if (c.refused) setenv("TIDEMARK_NO_AUTOSTART", "", 1);
        auto state = open_app_state(
            {.data_dir = dir / c.name, .program = c.program, .require_sign_in = false});
        ASSERT_TRUE(state) << state.error();
        EXPECT_TRUE(
            dispatch_command(**state, "accept_consent", CommandArgs(nlohmann::json::object())).ok);
        unsetenv("TIDEMARK_NO_AUTOSTART");
        EXPECT_EQ(std::filesystem::exists(entry), c.registered);
        if (c.registered) {
            std::ifstream in(entry);
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            EXPECT_NE(text.find("Exec=\"/opt/tidemark/current/bin/tidemark\" --hidden"),
                      std::string::npos)
                << text;
        }
    }
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

TEST(AppState, SaysWhyWhenTheFolderOrTheDatabaseCannotBeHad) {
    const auto dir = fresh_dir();
    std::ofstream(dir / "file") << "not a folder";
    auto no_folder = open_app_state({.data_dir = dir / "file" / "data"});
    ASSERT_FALSE(no_folder);
    EXPECT_NE(no_folder.error().find("could not create its data folder"), std::string::npos);

    std::filesystem::create_directories(dir / "data" / "tidemark.db");
    auto no_database = open_app_state({.data_dir = dir / "data"});
    ASSERT_FALSE(no_database);
    EXPECT_NE(no_database.error().find("could not open its database"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(AppState, StartsAndAnswersWhileAnotherProgramHoldsTheWriteLock) {
    const auto dir = fresh_dir();
    ASSERT_TRUE(open_app_state({.data_dir = dir}));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / kDatabaseFile).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('held','1');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    auto state = open_app_state({.data_dir = dir});
    ASSERT_TRUE(state) << state.error();
    for (const auto& [name, args] :
         {std::pair{"get_status", nlohmann::json::object()},
          std::pair{"day_view", nlohmann::json{{"dayStart", 1'699'920'000}}}}) {
        const CommandAnswer answer = dispatch_command(**state, name, CommandArgs(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.text;
    }
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    state->reset();
    std::filesystem::remove_all(dir);
}

TEST(AppState, TheDataFolderAndTheDatabaseFilesArePrivateAndLooseOnesAreTightened) {
    const auto dir = fresh_dir();
    const auto data = dir / "data";
    const auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    const std::vector<std::filesystem::path> files = {
        data / "tidemark.db", data / "tidemark.db-wal", data / "tidemark.db-shm"};
    for (bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "made loose by an older build" : "made afresh");
        if (loose) {
            ::chmod(data.c_str(), 0755);
            for (const auto& f : files) ::chmod(f.c_str(), 0644);
        }
        auto state = open_app_state({.data_dir = data});
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(mode(data), 0700u);
        for (const auto& f : files) EXPECT_EQ(mode(f), 0600u) << f;
        state->reset();
        if (!loose) {  // the last connection's close removes the logs
            std::ofstream{files[1]};
            std::ofstream{files[2]};
        }
    }
    std::filesystem::remove_all(dir);
}

// The program's start-up step starts the fragment tidy beside everything
// else: a fragment next to a block on a client gets its client, and the
// tidy's flag is written once it has gone through the history.
TEST(AppState, StartUpTidiesFragmentsInTheBackground) {
    const auto dir = fresh_dir();
    const int64_t t = 1772445600;
    {
        auto store = open_store((dir / "tidemark.db").string());
        ASSERT_TRUE(store) << store.error();
        const int64_t client = store->add_client_named("Acme").value().id;
        ASSERT_TRUE(store->insert_sample({"mail", "Inbox", std::nullopt, t, t + 200, false}));
        ASSERT_TRUE(store->insert_sample({"chat", "Team", std::nullopt, t + 220, t + 250, false}));
        ASSERT_TRUE(store->assign_range(t, t + 200, client, std::nullopt));
    }
    auto state = open_app_state({.data_dir = dir});
    ASSERT_TRUE(state) << state.error();
    ASSERT_NE((*state)->repairs, nullptr);
    (*state)->repairs->wait();
    EXPECT_EQ((*state)->engine->tidy_fragments_done().value(), "1");
    auto view = (*state)->engine->day_view(t - t % 86400, 0);
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->blocks.size(), 1u);
    EXPECT_TRUE(view->blocks[0].client_id.has_value());
    state->reset();
    std::filesystem::remove_all(dir);
}
