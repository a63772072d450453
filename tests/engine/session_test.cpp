#include "engine/session.hpp"

#include <gtest/gtest.h>

#include <map>

#include "engine_fixture.hpp"
#include "platform/fake/token_protection.hpp"

using namespace tidemark;
using tidemark::testing::EngineTest;

namespace {

struct Settings {
    std::map<std::string, std::string, std::less<>> values;
    std::string failing_key;  // reading this key fails like a locked database

    SettingReader reader() {
        return
            [this](std::string_view key) -> std::expected<std::optional<std::string>, std::string> {
                if (key == failing_key) return std::unexpected(std::string("database is locked"));
                auto it = values.find(key);
                if (it == values.end()) return std::nullopt;
                return it->second;
            };
    }
};

TEST(Session, LoadsEveryKeyAndNamesTheChosenBusiness) {
    FakeTokenProtection protection;
    Settings s;
    s.values = {{"session_token", protect_secret(protection, "tok").value()},
                {"session_email", "ann@example.com"},
                {"session_orgs", R"( [["o1","One"],["o2","Two"],["o2","Again"]] )"},
                {"session_org_id", "o2"}};
    auto session = load_session(s.reader(), protection);
    ASSERT_TRUE(session && *session);
    EXPECT_EQ((*session)->token, "tok");
    const SessionInfo want{
        "ann@example.com", "o2", "Two", {{"o1", "One"}, {"o2", "Two"}, {"o2", "Again"}}};
    EXPECT_EQ(static_cast<const SessionInfo&>(**session), want);

    s.values["session_org_id"] = "gone";
    EXPECT_EQ(load_session(s.reader(), protection).value()->org_name, std::nullopt);
    s.values.erase("session_org_id");
    s.values.erase("session_email");
    s.values.erase("session_orgs");
    auto bare = load_session(s.reader(), protection).value();
    ASSERT_TRUE(bare);
    EXPECT_EQ(static_cast<const SessionInfo&>(*bare), SessionInfo{});
}

TEST(Session, UnreadableBusinessListIsEmpty) {
    for (const char* text : {"", "{}", "[[\"a\"]]", "[[\"a\",1]]", "[[\"a\",\"b\"]] x",
                             "[[\"a\",\"b\"],\"c\"]", "\xef\xbb\xbf[]"}) {
        EXPECT_TRUE(parse_session_orgs(text).empty()) << text;
    }
    EXPECT_EQ(parse_session_orgs("[[\"a\",\"b\\\"\"]]"), (std::vector<Org>{{"a", "b\""}}));
}

TEST(Session, MissingOrDamagedTokenIsSignedOutAndReadErrorsPassOn) {
    FakeTokenProtection protection;
    Settings s;
    EXPECT_EQ(load_session(s.reader(), protection).value(), std::nullopt);
    for (const char* damaged : {"abc", "zz", "6f6b"}) {  // odd, not hex, not sealed
        s.values["session_token"] = damaged;
        EXPECT_EQ(load_session(s.reader(), protection).value(), std::nullopt) << damaged;
    }
    EXPECT_EQ(s.values.count("session_token"), 1u) << "a damaged token is left in place";

    s.values["session_token"] = protect_secret(protection, "tok").value();
    for (const char* key : {"session_token", "session_orgs", "session_org_id", "session_email"}) {
        s.failing_key = key;
        auto r = load_session(s.reader(), protection);
        ASSERT_FALSE(r) << key;
        EXPECT_EQ(r.error(), "database is locked");
    }
}

TEST_F(EngineTest, SavedSignInReadsBackAndClears) {
    const std::vector<Org> orgs{{"o1", "Acme \"Inc\""}, {"o2", "Beta"}};
    const std::string token = protect_secret(protection_, "tok").value();
    ASSERT_TRUE(engine().save_session(token, "  ann@example.com\u3000", orgs, "o2"));
    EXPECT_EQ(side().get_setting("session_orgs").value(),
              R"([["o1","Acme \"Inc\""],["o2","Beta"]])");
    EXPECT_EQ(engine().session().value()->token, "tok");
    EXPECT_EQ(engine().session_info().value(),
              (SessionInfo{"ann@example.com", "o2", "Beta", orgs}));

    ASSERT_TRUE(engine().set_session_org("o1"));
    EXPECT_EQ(engine().session_info().value()->org_name, "Acme \"Inc\"");

    ASSERT_TRUE(engine().clear_session_token());
    EXPECT_EQ(engine().session_info().value(), std::nullopt);
    EXPECT_EQ(side().get_setting("session_email").value(), "ann@example.com");
    ASSERT_TRUE(engine().clear_session());
    for (auto key : {kSessionToken, kSessionEmail, kSessionOrgs, kSessionOrgId}) {
        EXPECT_EQ(side().get_setting(key).value(), std::nullopt) << key;
    }
}

}  // namespace
