#include "engine/services.hpp"

#include <gtest/gtest.h>

#include "store/store_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

class ServicesTest : public StoreTest {
  protected:
    std::optional<std::string> get(std::string_view key) { return ok(store().get_setting(key)); }
};

Client client(int64_t id, std::string name, std::optional<std::string> org,
              std::optional<std::string> non_billable = {}) {
    Client c;
    c.id = id;
    c.name = std::move(name);
    c.org_id = std::move(org);
    c.non_billable = std::move(non_billable);
    return c;
}

}  // namespace

TEST_F(ServicesTest, SignedInUsersPickOnlyPseudoClientsAndTheirBusinesssClients) {
    const std::vector<Client> all{client(1, "Admin", std::nullopt, "admin"),
                                  client(2, "Acme", "o1"), client(3, "Corner shop", std::nullopt),
                                  client(4, "Other org's", "o2"), client(5, "Zeta", "o1")};
    auto ids = [](const std::vector<Client>& list) {
        std::vector<int64_t> out;
        for (const auto& c : list) out.push_back(c.id);
        return out;
    };
    EXPECT_EQ(ids(clients_for_session(all, std::nullopt)), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    Session session;
    session.org_id = "o1";
    EXPECT_EQ(ids(clients_for_session(all, session)), (std::vector<int64_t>{1, 2, 5}));
    session.org_id = "O1";  // compared byte for byte
    EXPECT_EQ(ids(clients_for_session(all, session)), (std::vector<int64_t>{1}));
}

TEST_F(ServicesTest, CalendarSignInsStoreTokenAndMailAndForgetExpiry) {
    struct Case {
        DbResult<void> (*save)(Store&, std::string_view, std::string_view);
        std::string_view refresh, email, expired;
    };
    for (auto c : {Case{save_calendar_sign_in, kCalendarRefresh, kCalendarEmail, kCalendarExpired},
                   Case{save_google_sign_in, kGoogleRefresh, kGoogleEmail, kGoogleExpired}}) {
        ok(store().set_setting(c.expired, "1"));
        ok(c.save(store(), "beef", ""));
        EXPECT_EQ(get(c.refresh), "beef");
        EXPECT_EQ(get(c.email), "");
        EXPECT_EQ(get(c.expired), std::nullopt);
    }
}

TEST_F(ServicesTest, LiveShareIsOffOnlyForExactlyOff) {
    EXPECT_TRUE(ok(live_share_on(store())));
    for (auto [value, on] : {std::pair{"off", false}, {"Off", true}, {"on", true}, {"", true}}) {
        ok(store().set_setting(kLiveShare, value));
        EXPECT_EQ(ok(live_share_on(store())), on) << value;
    }
}

TEST_F(ServicesTest, LiveStatusReadsWhatWasSentAndToleratesBadValues) {
    EXPECT_EQ(ok(live_status(store(), true)), (LiveStatus{true, {}, {}, {}, {}}));

    ok(store().set_setting(kLiveTryAt, "100"));
    ok(save_live_sent(store(), {"working", "srv-7", "Acme", 90, 100}));
    EXPECT_EQ(get(kLiveTryAt), std::nullopt);
    EXPECT_EQ(get(kLiveClientId), "srv-7");
    EXPECT_EQ(ok(live_status(store(), false)), (LiveStatus{false, "working", "Acme", 90, 100}));

    ok(save_live_sent(store(), {"idle", "", "", 120, 130}));
    ok(store().set_setting(kLiveSince, "soon"));
    EXPECT_EQ(ok(live_status(store(), true)), (LiveStatus{true, "idle", {}, {}, 130}));

    ok(store().set_setting(kLiveTryAt, "140"));
    ok(clear_live_keys(store()));
    for (auto key :
         {kLiveState, kLiveClientId, kLiveClientName, kLiveSince, kLiveSentAt, kLiveTryAt}) {
        EXPECT_EQ(get(key), std::nullopt) << key;
    }
}

TEST_F(ServicesTest, AFailedLiveWriteChangesNoKey) {
    ok(store().set_setting(kLiveTryAt, "100"));
    exec(
        "CREATE TRIGGER full_disk BEFORE INSERT ON settings WHEN NEW.key='live_since' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    auto sent = save_live_sent(store(), {"working", "srv-7", "Acme", 90, 100});
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().find("database or disk is full"), std::string::npos);
    EXPECT_EQ(get(kLiveTryAt), "100");
    EXPECT_EQ(get(kLiveState), std::nullopt);
}
