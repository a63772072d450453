#include "online/send_preview.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

namespace {

Client client(int64_t id, std::optional<std::string> remote, std::optional<std::string> org,
              std::optional<std::string> non_billable = std::nullopt) {
    Client c;
    c.id = id;
    c.name = "c" + std::to_string(id);
    c.remote_id = std::move(remote);
    c.org_id = std::move(org);
    c.non_billable = std::move(non_billable);
    return c;
}

}  // namespace

// Lines of one client add up under its local id, in the order the payload
// first names them; a non-billable line goes to its kind's client; the same
// remote id in another business is not this one's; a line of no known
// client counts in the total only, which is the payload's own.
TEST(SendPreview, MinutesPerLocalClientAndThePayloadsTotal) {
    const std::vector<Client> clients = {
        client(1, "r1", "org-2"),
        client(2, "r1", "org-1"),
        client(3, std::nullopt, std::nullopt, "admin"),
        client(4, "r4", "org-1"),
    };
    const nlohmann::json payload = {
        {"assignedMinutes", 75},
        {"entries",
         {{{"clientId", "r4"}, {"minutes", 10}},
          {{"clientId", "r1"}, {"minutes", 21}},
          {{"nonBillableType", "admin"}, {"minutes", 2}},
          {{"clientId", "r1"}, {"minutes", 24}},
          {{"clientId", "r9"}, {"minutes", 18}}}},
    };
    const SendPreview preview = preview_of_payload(payload, clients, "org-1");
    EXPECT_EQ(preview.assigned_minutes, 75);
    std::vector<std::pair<int64_t, int64_t>> lines;
    for (const SendPreview::Line& l : preview.clients) lines.emplace_back(l.client_id, l.minutes);
    EXPECT_EQ(lines, (std::vector<std::pair<int64_t, int64_t>>{{4, 10}, {2, 45}, {3, 2}}));
}
