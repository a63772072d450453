#include "online/send_status.hpp"

#include <gtest/gtest.h>

#include "online/day_payload.hpp"

using namespace tidemark;

TEST(SendStatus, StateFollowsTheSignInThePayloadAndTheStoredRecord) {
    SessionInfo info;
    info.org_id = "o1";
    info.org_name = "One";
    const std::optional<SessionInfo> in = info, out;
    const nlohmann::json payload = {{"date", "2024-03-04"}};
    const std::string hash = payload_hash(payload);
    const DayPayloadResult built = std::expected<nlohmann::json, std::string>(payload);
    const DayPayloadResult refused = std::expected<nlohmann::json, std::string>(
        std::unexpected("Too many separate lines for one day"));

    auto row = [&](std::string row_hash, std::optional<std::string> sent_hash,
                   std::optional<std::string> error, bool permanent) {
        DaySync r;
        r.key = "k";
        r.hash = std::move(row_hash);
        r.sent_hash = std::move(sent_hash);
        if (r.sent_hash) r.sent_at = 1700000000;
        r.error = std::move(error);
        r.error_permanent = permanent;
        return std::optional<DaySync>(r);
    };
    struct Case {
        const char* what;
        SendStatus got;
        const char* want;
    };
    for (
        const Case& c : std::vector<Case>{
            {"nothing confirmed", compute_send_state(in, false, {}, {}),
             R"({"signedIn":true,"business":"One","status":"nothingToSend","message":null,"sentAt":null})"},
            {"signed out", compute_send_state(out, true, {}, {}),
             R"({"signedIn":false,"business":null,"status":"notConnected","message":null,"sentAt":null})"},
            {"refused", compute_send_state(in, true, refused, {}),
             R"({"signedIn":true,"business":"One","status":"failed","message":"Too many separate lines for one day","sentAt":null})"},
            {"never tried", compute_send_state(in, true, built, {}),
             R"({"signedIn":true,"business":"One","status":"waiting","message":null,"sentAt":null})"},
            {"accepted", compute_send_state(in, true, built, row("old", hash, "x", true)),
             R"({"signedIn":true,"business":"One","status":"sent","message":null,"sentAt":1700000000})"},
            {"refused for good", compute_send_state(in, true, built, row(hash, {}, "No.", true)),
             R"({"signedIn":true,"business":"One","status":"failed","message":"No.","sentAt":null})"},
            {"refused for now", compute_send_state(in, true, built, row(hash, {}, "Busy.", false)),
             R"({"signedIn":true,"business":"One","status":"waiting","message":"Busy.","sentAt":null})"},
            {"changed since", compute_send_state(in, true, built, row("old", "old", "No.", true)),
             R"({"signedIn":true,"business":"One","status":"waiting","message":null,"sentAt":null})"},
        }) {
        EXPECT_EQ(send_status_json(c.got), c.want) << c.what;
    }
}
