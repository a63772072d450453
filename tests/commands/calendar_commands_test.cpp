// The calendar commands over a real engine: what each status says with and
// without an application configured, disconnecting, the meetings refusal
// with nothing connected, and that neither a disconnect nor deleting
// everything reports success while a refresh token is still stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands/dispatch.hpp"
#include "engine/engine.hpp"
#include "engine/services.hpp"
#include "harness.hpp"
#include "online/api.hpp"
#include "platform/fake/token_protection.hpp"
#include "store/store.hpp"

using namespace tidemark;

namespace {

constexpr int64_t kNow = 1772409600 + 10 * 3600;

Store open_db(const std::filesystem::path& dir) {
    auto store = open_store((dir / "tidemark.db").string());
    if (!store) throw std::runtime_error(store.error());
    return std::move(*store);
}

class NoServer final : public ApiTransport {
  public:
    ApiReply send(const ApiRequest&) override { return std::unexpected("offline"); }
};

class CalendarCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("TIDEMARK_MS_CLIENT_ID");
        unsetenv("TIDEMARK_GOOGLE_CLIENT_ID");
        state.engine = std::make_shared<Engine>(open_db(folder.dir()), std::vector<std::string>{},
                                                TrackingValues{}, protection);
        state.api = std::make_shared<NoServer>();
        state.clock = {[] { return kNow; }, [](int64_t) { return 0; }};
        ASSERT_TRUE(state.engine->accept_consent(kNow - 60));
    }
    void TearDown() override {
        unsetenv("TIDEMARK_MS_CLIENT_ID");
        unsetenv("TIDEMARK_GOOGLE_CLIENT_ID");
    }
    CommandAnswer run(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
        return dispatch_command(state, name, CommandArgs(std::move(args)));
    }

    test::Harness folder;  // only for its temporary folder
    FakeTokenProtection protection;
    CommandState state;
};

}  // namespace

TEST_F(CalendarCommands, StatusFollowsTheConfiguredApplicationAndTheStoredSignIn) {
    const std::string none =
        R"({"available":false,"connected":false,"email":null,"expired":false})";
    EXPECT_EQ(run("calendar_status"), (CommandAnswer{true, none}));
    EXPECT_EQ(run("google_status"), (CommandAnswer{true, none}));

    // Blanks are no application id; anything else is used as it is.
    setenv("TIDEMARK_MS_CLIENT_ID", "   ", 1);
    EXPECT_EQ(run("calendar_status"), (CommandAnswer{true, none}));
    setenv("TIDEMARK_MS_CLIENT_ID", " ms-app ", 1);
    setenv("TIDEMARK_GOOGLE_CLIENT_ID", "g-app", 1);
    {
        Store side = open_db(folder.dir());
        ASSERT_TRUE(side.set_setting(kCalendarRefresh, "abcd"));
        ASSERT_TRUE(side.set_setting(kCalendarEmail, "sam@x.example"));
        ASSERT_TRUE(side.set_setting(kCalendarExpired, "1"));
        ASSERT_TRUE(side.set_setting(kGoogleRefresh, "abcd"));
        ASSERT_TRUE(side.set_setting(kGoogleEmail, ""));
        ASSERT_TRUE(side.set_setting(kGoogleExpired, "yes"));
    }
    EXPECT_EQ(
        run("calendar_status"),
        (CommandAnswer{
            true,
            R"({"available":true,"connected":true,"email":"sam@x.example","expired":true})"}));
    EXPECT_EQ(
        run("google_status"),
        (CommandAnswer{true, R"({"available":true,"connected":true,"email":"","expired":false})"}));

    const std::string gone = R"({"available":true,"connected":false,"email":null,"expired":false})";
    EXPECT_EQ(run("calendar_disconnect"), (CommandAnswer{true, gone}));
    EXPECT_EQ(run("google_disconnect"), (CommandAnswer{true, gone}));
    EXPECT_EQ(run("google_disconnect"), (CommandAnswer{true, gone}));
    Store after = open_db(folder.dir());
    for (auto key : {kCalendarRefresh, kCalendarEmail, kCalendarExpired, kGoogleRefresh,
                     kGoogleEmail, kGoogleExpired})
        EXPECT_EQ(after.get_setting(key).value(), std::nullopt) << key;
}

TEST_F(CalendarCommands, MeetingsWithNothingConnectedAndArgumentsRefused) {
    EXPECT_EQ(run("calendar_meetings", {{"dayStart", 1772409600}}),
              (CommandAnswer{false, "Your calendar is not connected."}));
    EXPECT_FALSE(run("calendar_meetings").ok);
    EXPECT_FALSE(run("calendar_meetings", {{"dayStart", "today"}}).ok);
}

TEST_F(CalendarCommands, NoSuccessWhileARefreshTokenCouldNotBeDeleted) {
    {
        Store side = open_db(folder.dir());
        ASSERT_TRUE(side.set_setting(kCalendarRefresh, "abcd"));
        ASSERT_TRUE(side.set_setting(kGoogleRefresh, "abcd"));
        ASSERT_TRUE(
            side.db().exec("CREATE TRIGGER keep_tokens BEFORE DELETE ON settings "
                           "WHEN old.key IN ('calendar_refresh', 'google_refresh') "
                           "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    }
    for (const char* command : {"calendar_disconnect", "google_disconnect", "delete_everything"}) {
        SCOPED_TRACE(command);
        const CommandAnswer answer = run(command);
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.text.find("disk I/O error"), std::string::npos) << answer.text;
    }
    Store after = open_db(folder.dir());
    EXPECT_EQ(after.get_setting(kCalendarRefresh).value(), "abcd");
    EXPECT_EQ(after.get_setting(kGoogleRefresh).value(), "abcd");
}
