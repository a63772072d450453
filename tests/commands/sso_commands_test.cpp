#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/dispatch.hpp"
#include "fake_server/fake_server.hpp"
#include "harness.hpp"
#include "online/api.hpp"

using namespace tidemark;

namespace {

const std::string kSsoSignIn = "sso_sign_in\t{\"email\":\" sam@sso.example \"}\n";

class SsoCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
    }

    static std::string bin(const std::string& program) {
        return (tidemark::testing::built_programs_dir() / program).string();
    }

    std::vector<std::string> run(test::Harness& h, const std::string& script,
                                 const std::string& browser = bin("tidemark-test-browser")) {
        return h.run(script, "TIDEMARK_API='" + server.base() + "' TIDEMARK_BROWSER='" + browser +
                                 "' TIDEMARK_TEST_BROWSER_LOG='" +
                                 (h.dir() / "browser.log").string() + "'");
    }

    void control(const nlohmann::json& body) {
        auto api = build_server_api(server.base());
        ASSERT_TRUE(api.has_value());
        ASSERT_TRUE(api->send({"/_fake/sso", {}, {}, body, "POST"}).has_value());
    }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Whether the browser was shown the close-this-tab page. The browser
    // ends on its own after the program has its answer, so this waits for
    // it a bounded while.
    static bool browser_was_sent_back(const test::Harness& h) {
        for (int i = 0; i < 3000; ++i) {
            if (read_file(h.dir() / "browser.log").find("You can close this tab") !=
                std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    FakeServer server;
};

}  // namespace

TEST_F(SsoCommands, LookUpThenBrowserSignInStoresWhatTheEmailedCodeWould) {
    test::Harness h;
    auto lines = run(h,
                     "sso_discover\t{\"email\":\" Sam@SSO.example \"}\n"
                     "sso_discover\t{\"email\":\"sam@only-sso.example\"}\n"
                     "sso_discover\t{\"email\":\"sam@plain.example\"}\n"
                     "sso_discover\t{}\n" +
                         kSsoSignIn + "account_info\n");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], R"(ok	{"sso":true,"enforce":false,"label":"Harbour Sign-On"})");
    EXPECT_EQ(lines[1], R"(ok	{"sso":true,"enforce":true,"label":"Harbour Sign-On"})");
    EXPECT_EQ(lines[2], R"(ok	{"sso":false,"enforce":false,"label":null})");
    EXPECT_TRUE(lines[3].starts_with("refused\t")) << lines[3];
    EXPECT_EQ(lines[4], "ok\t" + lines[5].substr(3)) << lines[4];

    // The e-mailed code gives the very same stored sign-in.
    test::Harness by_code;
    auto coded =
        run(by_code, "verify_code\t{\"email\":\"sam@sso.example\",\"code\":\"1\"}\naccount_info\n");
    ASSERT_EQ(coded.size(), 2u);
    EXPECT_EQ(coded[1], lines[5]);

    // The clients were fetched with the new session, and the token is not
    // kept in the clear.
    const auto requests = server.requests();
    auto exchange = std::find_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        return r.path == "/api/v1/tidemark-app/auth/sso/exchange";
    });
    ASSERT_NE(exchange, requests.end());
    auto refresh = std::find_if(exchange, requests.end(), [](const RecordedRequest& r) {
        return r.path == "/api/v1/tidemark-app/clients";
    });
    ASSERT_NE(refresh, requests.end());
    EXPECT_EQ(refresh->header("Authorization"), "Bearer fake-sso-token-1");
    EXPECT_EQ(read_file(h.data_dir() / "tidemark.db").find("fake-sso-token"), std::string::npos);
    EXPECT_TRUE(browser_was_sent_back(h));
}

TEST_F(SsoCommands, RefusedSignInsGiveTheirSentenceAndStoreNothing) {
    struct Case {
        std::function<void()> arrange;
        std::string refusal;
    };
    const Case cases[] = {
        {[&] {
             control({{"error", "Your account\r\nis locked.\x07"}});
         },
         "Your account is locked."},
        {[&] {
             control({{"challenge", "forged"}});
         },
         "The sign-in could not be checked."},
        {[&] {
             FakeReply r;
             r.status = 401;
             server.script("/api/v1/tidemark-app/auth/sso/exchange", r);
         },
         "That sign-in ran out or was already used. Start again."},
    };
    for (const Case& c : cases) {
        test::Harness h;
        c.arrange();
        auto lines = run(h, kSsoSignIn + "account_info\n");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "refused\t" + c.refusal);
        EXPECT_EQ(lines[1], "ok\tnull");
        // The browser is told to go back to the program either way.
        EXPECT_TRUE(browser_was_sent_back(h));
    }
}

TEST_F(SsoCommands, CancelEndsTheWaitAndOnlyAWaitThatHasBegun) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tidemark-sso-" + std::to_string(std::random_device{}()));
    setenv("TIDEMARK_API", server.base().c_str(), 1);
    auto opened = open_app_state({.data_dir = dir, .require_sign_in = false});
    unsetenv("TIDEMARK_API");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    CommandState& state = **opened;
    // A browser that opens and never comes back.
    std::promise<void> browser_opened;
    state.browser = [&](const std::string&) -> std::expected<void, std::string> {
        browser_opened.set_value();
        return {};
    };
    auto call = [&](std::string_view name, std::string_view args) {
        return dispatch_command(state, name, CommandArgs::from_text(args));
    };

    EXPECT_EQ(call("sso_cancel", "{}"), (CommandAnswer{true, "null"}));
    EXPECT_FALSE(call("sso_sign_in", "{}").ok);
    EXPECT_TRUE(state.sso_cancel->load()) << "a refused sign-in leaves the flag alone";

    auto waiting = std::async(
        std::launch::async, [&] { return call("sso_sign_in", R"({"email":"sam@sso.example"})"); });
    browser_opened.get_future().wait();
    EXPECT_EQ(call("sso_cancel", "{}"), (CommandAnswer{true, "null"}));
    EXPECT_EQ(waiting.get(), (CommandAnswer{false, "Sign-in cancelled."}));
    EXPECT_EQ(call("account_info", "{}"), (CommandAnswer{true, "null"}));
    opened->reset();
    std::filesystem::remove_all(dir);
}

TEST_F(SsoCommands, SignsInThroughARealBrowser) {
    ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
        << "chromium is not installed (scripts/apt-packages.txt)";
    test::Harness h;
    auto lines = run(h, kSsoSignIn, bin("tidemark-chromium-browser"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ok\t{\"email\":\"sam@sso.example\"")) << lines[0];
    EXPECT_TRUE(browser_was_sent_back(h));
}
