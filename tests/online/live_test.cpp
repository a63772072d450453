#include "online/live.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

TEST(Live, SendsChangesAtOnceRepeatsAfterThreeMinutesAndWaitsAfterAFailure) {
    const int64_t t = 1'000'000;
    const LiveTarget acme{"working", "c1", "Acme"};
    const LiveStored accepted{"working", "c1", t - 500, t, 0};
    struct Case {
        const char* what;
        LiveStored stored;
        LiveTarget target;
        int64_t now;
        std::optional<int64_t> want;
    };
    for (const Case& c : std::vector<Case>{
             {"nothing shared yet", {}, acme, t, t},
             {"unchanged, 179 s later", accepted, acme, t + 179, std::nullopt},
             {"unchanged, 180 s later keeps since", accepted, acme, t + 180, t - 500},
             {"another client", accepted, {"working", "c2", "Bee"}, t + 5, t + 5},
             {"paused", accepted, {"paused", "", ""}, t + 5, t + 5},
             {"25 s after a failure", {"", "", 0, 0, t}, acme, t + 25, std::nullopt},
             {"30 s after a failure", {"", "", 0, 0, t}, acme, t + 30, t + 30},
             {"unchanged without since", {"idle", "", 0, 0, 0}, {"idle", "", ""}, t, 0},
             {"stored times far off",
              {"idle", "", 0, INT64_MIN, INT64_MAX},
              {"idle", "", ""},
              t,
              std::nullopt},
         }) {
        EXPECT_EQ(live_send_since(c.stored, c.target, c.now), c.want) << c.what;
    }
}

TEST(Live, BodyAndClientLookup) {
    EXPECT_EQ(live_update_body("o1", {"working", "c1", "Acme"}, 1700000000).dump(),
              R"({"clientId":"c1","orgId":"o1","since":"2023-11-14T22:13:20Z","state":"working"})");
    EXPECT_EQ(live_update_body("o1", {"idle", "", ""}, 0).dump(),
              R"({"orgId":"o1","since":"1970-01-01T00:00:00Z","state":"idle"})");

    std::vector<Client> clients(3);
    clients[0].id = 1;  // local only
    clients[1].id = 2;
    clients[1].remote_id = "c2";
    clients[1].org_id = "other";
    clients[2].id = 2;
    clients[2].remote_id = "c2b";
    clients[2].org_id = "o1";
    EXPECT_FALSE(find_org_client(clients, 1, "o1"));
    EXPECT_EQ(find_org_client(clients, 2, "o1")->remote_id, "c2b");

    EXPECT_EQ(setting_int_or_zero(std::nullopt), 0);
    EXPECT_EQ(setting_int_or_zero("+12"), 12);
    EXPECT_EQ(setting_int_or_zero("12 "), 0);
}
