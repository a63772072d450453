#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "rules/rule_rows.hpp"
#include "stretches.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

using Kind = CurrentActivity::Kind;

class NowOnTest : public EngineTest {
  protected:
    void ready() {
        engine().set_sign_in_required(true);
        consent();
        sign_in();
    }
    void open(std::string program, std::optional<int64_t> hint = std::nullopt) {
        ASSERT_TRUE(engine().observe({std::move(program), "Report", std::nullopt, kT0, 0}, hint));
    }
    Kind kind_at(int64_t now) { return engine().now_on(now, kUtc).value().kind; }
};

}  // namespace

TEST_F(NowOnTest, OffWithoutConsentOrSignInEvenWhilePaused) {
    set("paused_until", std::to_string(kT0 + 600));
    EXPECT_EQ(kind_at(kT0), Kind::Off);
    engine().set_sign_in_required(true);
    consent();
    EXPECT_EQ(kind_at(kT0), Kind::Off);
    consent(3);  // a later but older version does not count
    sign_in();
    EXPECT_EQ(kind_at(kT0), Kind::Paused);
}

TEST_F(NowOnTest, PausedWhateverIsOpen) {
    ready();
    open("Word", 7);
    set("paused_until", std::to_string(kT0 + 600));
    EXPECT_EQ(kind_at(kT0 + 5), Kind::Paused);
    set("paused_until", std::to_string(kT0 + 5));  // the pause ends at that second
    EXPECT_EQ(engine().now_on(kT0 + 5, kUtc).value(), (CurrentActivity{Kind::OnClient, 7}));
}

TEST_F(NowOnTest, TheOpenStretchCountsWhileSeenWithinTheGap) {
    ready();
    EXPECT_EQ(kind_at(kT0), Kind::Away);  // nothing open
    open("Word", 7);
    // A client hint needs no rule.
    EXPECT_EQ(engine().now_on(kT0 + 20, kUtc).value(), (CurrentActivity{Kind::OnClient, 7}));
    // Seen 21 s ago: away, and the rules are not read (an unreadable rule
    // table shows it).
    ok(side().db().exec("ALTER TABLE rule RENAME TO rule_gone"));
    EXPECT_EQ(kind_at(kT0 + 21), Kind::Away);
    EXPECT_FALSE(engine().now_on(kT0 + 20, kUtc).has_value());
}

TEST_F(NowOnTest, TheBestRuleNamesTheClientButNotForPrivateWork) {
    make_engine({"Vault"});
    ready();
    ok(write_rule(side(), program_rule(0, "Word", 3)));
    ok(write_rule(side(), program_rule(0, "Vault", 4)));
    open("Word");
    EXPECT_EQ(engine().now_on(kT0 + 5, kUtc).value(), (CurrentActivity{Kind::OnClient, 3}));
    ASSERT_TRUE(engine().observe({"Notes", "x", std::nullopt, kT0 + 10, 0}, {}));
    EXPECT_EQ(kind_at(kT0 + 10), Kind::Away);  // no rule for it
    ASSERT_TRUE(engine().observe({"Vault", "x", std::nullopt, kT0 + 15, 0}, {}));
    EXPECT_EQ(kind_at(kT0 + 15), Kind::Away);
}

TEST_F(NowOnTest, ClientRowsAreTheWholeList) {
    ok(side().add_client_named("Acme"));
    const auto ids = [](const std::vector<Client>& clients) {
        std::vector<int64_t> out;
        for (const Client& c : clients) out.push_back(c.id);
        return out;
    };
    const std::vector<Client> rows = engine().client_rows().value();
    EXPECT_EQ(rows.size(), 6u);  // the five non-billable ones and Acme, in the store's order
    EXPECT_EQ(ids(rows), ids(ok(side().list_clients())));
}
