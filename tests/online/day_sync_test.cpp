#include "online/day_sync.hpp"

#include <gtest/gtest.h>

#include "online/day_payload.hpp"

using namespace tidemark;

TEST(DaySync, KeyIsKeptForTheSamePayloadAndRenewedForAChangedOne) {
    const nlohmann::json payload = {{"date", "2024-03-04"}, {"entries", nlohmann::json::array()}};
    const std::string hash = payload_hash(payload);
    auto row = [&](std::string row_hash, std::optional<std::string> sent, bool permanent) {
        DaySync r;
        r.key = "stored-key";
        r.hash = std::move(row_hash);
        r.sent_hash = std::move(sent);
        r.error_permanent = permanent;
        return std::optional<DaySync>(r);
    };

    auto first = plan_day_send(payload, std::nullopt, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->hash, hash);
    EXPECT_EQ(first->key.size(), 36u);
    EXPECT_NE(plan_day_send(payload, std::nullopt, false)->key, first->key);

    EXPECT_EQ(plan_day_send(payload, row(hash, std::nullopt, false), false)->key, "stored-key");
    EXPECT_NE(plan_day_send(payload, row("changed", std::nullopt, true), false)->key, "stored-key");
    EXPECT_FALSE(plan_day_send(payload, row(hash, std::nullopt, true), false));
    EXPECT_EQ(plan_day_send(payload, row(hash, std::nullopt, true), true)->key, "stored-key");
    EXPECT_FALSE(plan_day_send(payload, row("later", hash, false), true));

    const ApiRequest req = day_request(payload, *first, "tok");
    EXPECT_EQ(req.path, "/api/v1/tidemark-app/days");
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.token, "tok");
    EXPECT_EQ(req.idempotency_key, first->key);
    EXPECT_EQ(payload_hash(*req.body), hash);
}
