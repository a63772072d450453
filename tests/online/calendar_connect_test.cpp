// Connect flows in process against the fake providers: the browser's
// answers that end a connect without storing anything, and a sign-in that
// cannot be stored leaving no access token behind.
#include "online/calendar_connect.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "engine/engine_fixture.hpp"
#include "loopback.hpp"
#include "online/api.hpp"
#include "online/calendar_account.hpp"
#include "online/loopback.hpp"
#include "online/microsoft_calendar.hpp"
#include "support/bin_dir.hpp"
#include "support/script_program.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

class CalendarConnect : public EngineTest {
  protected:
    void SetUp() override {
        bypass_proxies_for_loopback();
        setenv("TIDEMARK_MS_LOGIN_URL", (server.base() + "/ms").c_str(), 1);
        setenv("TIDEMARK_MS_GRAPH_URL", (server.base() + "/ms/graph").c_str(), 1);
        access_token_slot(CalendarKind::microsoft).clear();
    }
    void TearDown() override {
        unsetenv("TIDEMARK_MS_LOGIN_URL");
        unsetenv("TIDEMARK_MS_GRAPH_URL");
        if (visit.joinable()) visit.join();
        access_token_slot(CalendarKind::microsoft).clear();
    }

    std::expected<CalendarStatus, std::string> connect(const BrowserOpener& opener) {
        auto http = microsoft_http();
        if (!http) return std::unexpected(http.error());
        return connect_microsoft_calendar(engine(), protection_, **http, "ms-app", opener, cancel,
                                          std::chrono::seconds(20));
    }

    // An opener that, instead of a browser, sends the loopback the query
    // `make_query` builds from the authorize address's state.
    BrowserOpener answering(std::function<std::string(const std::string& state)> make_query) {
        return [this, make_query](const std::string& address) -> std::expected<void, std::string> {
            const RedirectQuery asked = read_redirect_query(address.substr(address.find('?') + 1));
            const std::string redirect = asked.at("redirect_uri");
            const std::string query = make_query(asked.at("state"));
            visit = std::thread([redirect, query] {
                const size_t path = redirect.find('/', std::string("http://").size());
                auto api = build_server_api(redirect.substr(0, path));
                if (api) (void)api->send({redirect.substr(path) + "?" + query, {}, {}, {}, "GET"});
            });
            return {};
        };
    }

    FakeServer server;
    std::atomic<bool> cancel{false};
    std::thread visit;
};

}  // namespace

TEST_F(CalendarConnect, BrowserAnswersThatStoreNothing) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> query;  // none: the browser never comes back
        std::string error;
    };
    const Case cases[] = {
        {"another state", [](const std::string&) { return "code=abc&state=not-ours"; },
         "That did not come from this Tidemark. Try again."},
        {"no state", [](const std::string&) { return "error=access_denied"; },
         "That did not come from this Tidemark. Try again."},
        {"consent refused",
         [](const std::string& state) {
             return "error=consent_required&error_description=AADSTS65001%3A+ask+an+administrator&"
                    "state=" +
                    state;
         },
         "Your organisation needs its IT administrator to allow Marrowfen Tidemark before you can "
         "connect your calendar."},
        {"cancelled", nullptr, "Sign-in cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel = false;
        std::thread canceller;
        BrowserOpener opener;
        if (c.query) {
            opener = answering(c.query);
        } else {
            opener = [](const std::string&) -> std::expected<void, std::string> { return {}; };
            canceller = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                cancel = true;
            });
        }
        auto got = connect(opener);
        if (canceller.joinable()) canceller.join();
        if (visit.joinable()) visit.join();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
        EXPECT_EQ(ok(side().get_setting(kCalendarRefresh)), std::nullopt);
    }
    const BrowserOpener broken = [](const std::string&) -> std::expected<void, std::string> {
        return std::unexpected("no browser here");
    };
    auto got = connect(broken);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Could not open your browser.");

    // An opener that finds no browser says so by its exit status, and the
    // connect answers at once instead of waiting for a browser that never comes.
    const auto no_handler =
        write_script_program(std::filesystem::temp_directory_path() /
                                 ("tidemark-no-browser-" + std::to_string(::getpid())),
                             "exit 4");
    got = connect([&](const std::string& address) {
        return open_with_program(no_handler.string(), address);
    });
    std::filesystem::remove(no_handler);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Could not open your browser.");
}

TEST_F(CalendarConnect, ASignInThatCannotBeStoredLeavesNoAccessToken) {
    ok(side().db().exec(
        "CREATE TRIGGER no_calendar BEFORE INSERT ON settings WHEN new.key = 'calendar_refresh' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));
    // The test browser follows the fake authorize page's redirect back.
    const BrowserOpener opener =
        [](const std::string& address) -> std::expected<void, std::string> {
        return open_with_program(
            (tidemark::testing::built_programs_dir() / "tidemark-test-browser").string(), address);
    };
    auto got = connect(opener);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("database or disk is full"), std::string::npos) << got.error();
    EXPECT_FALSE(access_token_slot(CalendarKind::microsoft).usable());
    EXPECT_FALSE(microsoft_calendar_status(engine()).connected);
}
