#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/app_state.hpp"
#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "rules/rule_rows.hpp"

using namespace tidemark;

namespace {

struct TempDir {
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-now-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// What now_on answers while "Editor" is in front and a rule names `client`
// for it (a client id the database may not hold).
std::string now_on_with_rule(const std::filesystem::path& dir, bool client_exists) {
    {
        auto store = open_store((dir / kDatabaseFile).string());
        EXPECT_TRUE(store) << store.error();
        int64_t client_id = 999;
        if (client_exists) client_id = store->add_client_named("Acme")->id;
        Rule rule;
        rule.kind = RuleKind::Program;
        rule.pattern = "Editor";
        rule.client_id = client_id;
        EXPECT_TRUE(write_rule(*store, rule));
    }
    auto state = open_app_state({.data_dir = dir, .require_sign_in = false});
    EXPECT_TRUE(state) << state.error();
    const int64_t now = 1700000000;
    (*state)->clock = {[now] { return now; }, [](int64_t) { return 0; }};
    const CommandArgs none(nlohmann::json::object());
    EXPECT_TRUE(dispatch_command(**state, "accept_consent", none).ok);
    ForegroundSample sample;
    sample.program = "Editor";
    sample.title = "notes.txt";
    sample.time = now;
    EXPECT_TRUE((*state)->engine->observe(sample, std::nullopt));
    return dispatch_command(**state, "now_on", none).text;
}

}  // namespace

TEST(NowOn, NamesTheClientOrSaysAwayWhenItIsGone) {
    TempDir with_client, without_client;
    EXPECT_EQ(now_on_with_rule(with_client.path, true),
              R"({"state":"client","clientName":"Acme"})");
    EXPECT_EQ(now_on_with_rule(without_client.path, false),
              R"({"state":"away","clientName":null})");
}
