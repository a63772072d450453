#include "online/sso.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fake_online_engine.hpp"
#include "loopback.hpp"
#include "online/pkce.hpp"
#include "scripted_transport.hpp"
#include "support/bin_dir.hpp"
#include "support/script_program.hpp"

using namespace tidemark;
using namespace std::chrono_literals;

TEST(SsoDiscover, OnlyAPlainYesCountsAndTheLabelIsTrimmed) {
    struct Case {
        ApiReply reply;
        SsoInfo info;
    };
    const Case cases[] = {
        {std::unexpected(std::string("Could not connect")), {}},
        {answer(500, R"({"sso":true})"), {}},
        {answer(200, R"({"sso":"true","enforce":true,"label":"X"})"), {}},
        {answer(200, R"([true])"), {}},
        {answer(200, R"({"sso":true})"), {true, false, std::nullopt}},
        {answer(200, R"({"sso":true,"enforce":"yes","label":"   "})"), {true, false, std::nullopt}},
        {answer(200, R"({"sso":true,"enforce":true,"label":" Harbour SSO\n"})"),
         {true, true, "Harbour SSO"}},
        {answer(200, R"({"sso":true,"enforce":false,"label":7})"), {true, false, std::nullopt}},
    };
    for (const Case& c : cases) {
        ScriptedTransport api;
        api.replies.push_back(c.reply);
        EXPECT_EQ(sso_discover(api, " sam@x.example\t"), c.info)
            << (c.reply ? c.reply->body.dump() : c.reply.error());
        ASSERT_EQ(api.sent.size(), 1u);
        EXPECT_EQ(api.sent[0].path, "/api/v1/auth/sso/discover");
        EXPECT_EQ(api.sent[0].body, (nlohmann::json{{"email", "sam@x.example"}}));
        EXPECT_FALSE(api.sent[0].token.has_value());
    }
    EXPECT_EQ(sso_info_json({}), R"({"sso":false,"enforce":false,"label":null})");
    EXPECT_EQ(sso_info_json({true, true, "A \"B\""}),
              R"({"sso":true,"enforce":true,"label":"A \"B\""})");
}

TEST(SsoStartUrl, FormEncodesItsFourPairsInOrder) {
    EXPECT_EQ(*sso_start_url("http://127.0.0.1:8080//", " sam+1 o'x@y.example ", "ch_-.*~", 40123),
              "http://127.0.0.1:8080/api/v1/auth/sso/start?email=sam%2B1+o%27x%40y.example"
              "&app=tidemark-desktop&challenge=ch_-.*%7E"
              "&return=http%3A%2F%2F127.0.0.1%3A40123%2Fsso");
    EXPECT_FALSE(sso_start_url("", "a@b.c", "c", 1).has_value());
    EXPECT_FALSE(sso_start_url("not an address", "a@b.c", "c", 1).has_value());
}

TEST(SsoRedirectError, IsShownAsOneShortLineWithoutControls) {
    const std::string long_text(300, 'x');
    const std::string accents(250, 'e');
    struct Case {
        std::string error;
        std::string shown;
    };
    const Case cases[] = {
        {"Access denied", "Access denied"},
        {"Access\r\ndenied\tnow\x1b[31m!", "Access denied now[31m!"},
        {"  \n spaced\n\n", "spaced"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\x7f"
         "d",
         "a b cd"},
        {long_text, std::string(200, 'x')},
        {"\xC3\xA9" + accents, "\xC3\xA9" + std::string(199, 'e')},
        {"\x01\x02\n", "Company sign-in did not work. Try again, or use the emailed code."},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_redirect_error(c.error), c.shown) << c.error;
}

namespace {

// The browser flows against the fake server, the test browser program
// playing the user's browser.
class CompanySignIn : public ::testing::Test {
  protected:
    void SetUp() override { bypass_proxies_for_loopback(); }

    std::string test_browser() const {
        return (tidemark::testing::built_programs_dir() / "tidemark-test-browser").string();
    }

    // Plays the browser and keeps the address it was given.
    BrowserOpener browser() {
        return [this](const std::string& address) {
            opened.push_back(address);
            return open_with_program(test_browser(), address);
        };
    }

    void control(const nlohmann::json& body) {
        ApiRequest r;
        r.path = "/_fake/sso";
        r.body = body;
        ASSERT_TRUE(api.send(r).has_value());
    }

    std::expected<SessionInfo, std::string> sign_in(const BrowserOpener& opener,
                                                    std::chrono::milliseconds wait = 30s) {
        return company_sign_in(engine, api, engine.protection, server.base(), " sam@sso.example ",
                               opener, cancel, wait);
    }

    std::vector<RecordedRequest> exchanges() const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == "/api/v1/tidemark-app/auth/sso/exchange") out.push_back(r);
        return out;
    }

    FakeServer server;
    ServerApi api = std::move(*build_server_api(server.base()));
    FakeOnlineEngine engine;
    std::atomic<bool> cancel{false};
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(CompanySignIn, TradesTheCodeWithItsVerifierAndStoresTheSignIn) {
    auto info = sign_in(browser());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->email, "sam@sso.example");
    EXPECT_EQ(info->org_id, "org-1");
    EXPECT_EQ(unprotect_secret(engine.protection, *engine.session_token), "fake-sso-token-1");

    auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    auto body = nlohmann::json::parse(sent[0].body);
    const std::string verifier = body.at("verifier");
    EXPECT_EQ(body.at("code"), "sso-code-1");
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(sent[0].header("Authorization").has_value());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("challenge=" + pkce_challenge(verifier)), std::string::npos);

    // The listener is gone once the sign-in returns.
    const auto port = opened[0].substr(opened[0].find("127.0.0.1%3A") + 12, 5);
    auto late = build_server_api("http://127.0.0.1:" + port.substr(0, port.find('%')));
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(late->send({"/sso?code=x", {}, {}, {}, "GET"}).has_value());
}

TEST_F(CompanySignIn, OnlyTheAccountTheUserTypedIsSignedIn) {
    // Someone else on this computer read the start address and signed in
    // with their own account first: their code reaches the listener.
    control({{"account", "mallory@sso.example"}});
    auto info = sign_in(browser());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(),
              "The company sign-in did not come back for sam@sso.example. Start again, or use the "
              "emailed code.");
    EXPECT_FALSE(engine.session_token.has_value());
    EXPECT_EQ(exchanges().size(), 1u);

    // The provider may spell the address in its own ASCII letter case; an
    // answer that names no account is no answer for this one.
    struct Case {
        std::string answered;  // JSON of the reply's "email", or "" for none
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {R"("sam@sso.example")", "sam@sso.example"},
        {R"("sam@SSO.Example")", "sam@SSO.Example"},
        {R"("Sam@sso.example")", "Sam@sso.example"},
        {R"("sam@sso.example.evil")", std::nullopt},
        {R"("sam@sso.example@x")", std::nullopt},
        {R"("")", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        engine.session_token.reset();
        FakeReply granted;
        granted.body = R"({"token":"t1","orgs":[{"id":"o1","name":"One"}],"homeOrgId":"o1")" +
                       (c.answered.empty() ? std::string() : ",\"email\":" + c.answered) + "}";
        server.script("/api/v1/tidemark-app/auth/sso/exchange", granted);
        info = sign_in(browser());
        EXPECT_EQ(info.has_value(), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(engine.email, *c.stored);
        }
        EXPECT_EQ(engine.session_token.has_value(), c.stored.has_value());
    }
}

TEST(SameMailbox, OnlyASCIILetterCaseIsIgnored) {
    struct Case {
        const char* typed;
        const char* answered;
        bool same;
    };
    const Case cases[] = {
        {"ann@sso.example", "Ann@sso.example", true},
        {"Ann@sso.example", "ann@sso.example", true},
        {"ann@sso.example", "ann@SSO.example", true},
        {"a@b@c.example", "A@B@C.EXAMPLE", true},
        {"ann@sso.example", "anne@sso.example", false},
        {"ann@sso.example", "ann@sso.example.evil", false},
        {"ann@sso.example", " ann@sso.example", false},
        // U+212A KELVIN SIGN folds to "k" in full case folding.
        {"ann@kiln.example", "ann@\xE2\x84\xAAiln.example", false},
        // U+0130 (I with dot) and U+017F (long s) fold to ASCII letters too.
        {"ann@ink.example", "ann@\xC4\xB0nk.example", false},
        {"sam@sso.example",
         "\xC5\xBF"
         "am@sso.example",
         false},
        {"ann@b\xC3\xBCro.example", "ann@B\xC3\x9CRO.example", false},
        {"ann", "ann", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_mailbox(c.typed, c.answered), c.same) << c.typed << " / " << c.answered;
        EXPECT_EQ(same_mailbox(c.answered, c.typed), c.same) << c.answered << " / " << c.typed;
    }
}

TEST_F(CompanySignIn, FailuresGiveTheirSentenceAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string refusal;
    };
    auto exchange_reply = [this](int status, std::string body) {
        FakeReply r;
        r.status = status;
        r.body = std::move(body);
        server.script("/api/v1/tidemark-app/auth/sso/exchange", r);
    };
    const Case cases[] = {
        {"provider error",
         [&] {
             control({{"error", "Access denied\nby policy"}});
         },
         "Access denied by policy"},
        {"verifier does not match",
         [&] {
             control({{"challenge", "not-the-challenge"}});
         },
         "The sign-in could not be checked."},
        {"code ran out", [&] { exchange_reply(401, R"({"error":"Expired."})"); },
         "That sign-in ran out or was already used. Start again."},
        {"server refusal", [&] { exchange_reply(403, R"({"error":"Not allowed here."})"); },
         "Not allowed here."},
        {"server fault", [&] { exchange_reply(500, R"({"error":""})"); },
         "Company sign-in did not work. Try again, or use the emailed code."},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(sign_in(browser()).error(), c.refusal) << c.name;
        EXPECT_FALSE(engine.session_token.has_value()) << c.name;
    }
}

TEST_F(CompanySignIn, NoBrowserNoAddressOrNoRedirectEndsBeforeAnyExchange) {
    BrowserOpener broken = [](const std::string&) -> std::expected<void, std::string> {
        return std::unexpected("No such file or directory");
    };
    EXPECT_EQ(sign_in(broken).error(),
              "Could not open your browser. Use the emailed code instead.");

    BrowserOpener idle = [](const std::string&) -> std::expected<void, std::string> { return {}; };
    EXPECT_EQ(sign_in(idle, 0ms).error(), "That took too long. Start the sign-in again.");
    cancel = true;
    EXPECT_EQ(sign_in(idle).error(), "Sign-in cancelled.");

    // The desktop's opener reports that it found no browser by its exit
    // status: the user hears it at once, not after the whole wait.
    const auto no_handler = std::filesystem::temp_directory_path() /
                            ("tidemark-no-browser-" + std::to_string(::getpid()));
    tidemark::testing::write_script_program(no_handler, "exit 3");
    BrowserOpener failing = [&](const std::string& address) {
        return open_with_program(no_handler.string(), address);
    };
    cancel = false;
    EXPECT_EQ(sign_in(failing).error(),
              "Could not open your browser. Use the emailed code instead.");
    std::filesystem::remove(no_handler);
    cancel = true;

    auto bad_base =
        company_sign_in(engine, api, engine.protection, "::", "a@b.c", idle, cancel, 1s);
    EXPECT_FALSE(bad_base.has_value());
    EXPECT_TRUE(exchanges().empty());
    EXPECT_FALSE(engine.session_token.has_value());
}
