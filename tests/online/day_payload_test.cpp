#include "online/day_payload.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

namespace {

constexpr int64_t kDay = 1709510400;  // 2024-03-04 00:00 at offset 0

int64_t at(int h, int m, int s = 0) { return kDay + h * 3600 + m * 60 + s; }

// 1 and 5 are the business's; 2 is a non-billable pseudo-client; 3 is local
// only; 4 belongs to another business.
Client client(int64_t id, std::string name, std::optional<std::string> remote_id = {},
              std::optional<std::string> org_id = {},
              std::optional<std::string> non_billable = {}) {
    Client c;
    c.id = id;
    c.name = std::move(name);
    c.remote = remote_id.has_value();
    c.remote_id = std::move(remote_id);
    c.org_id = std::move(org_id);
    c.non_billable = std::move(non_billable);
    return c;
}

const std::vector<Client> kClients = {
    client(1, "Acme", "cl-1", "org-1"),
    client(2, "Lunch / break", std::nullopt, std::nullopt, "break"),
    client(3, "Local"),
    client(4, "Elsewhere", "cl-9", "org-2"),
    client(5, "Bluebird", "cl-2", "org-1"),
};

ActivitySample stretch(int64_t start, int64_t end, std::optional<int64_t> client,
                       bool confirmed = true, std::optional<std::string> job = {},
                       std::optional<std::string> note = {}, std::optional<std::string> kind = {}) {
    ActivitySample s;
    s.start = start;
    s.end = end;
    s.client_id = client;
    s.confirmed = confirmed;
    s.project_id = std::move(job);
    s.note = std::move(note);
    s.activity_type = std::move(kind);
    return s;
}

nlohmann::json build(const std::vector<ActivitySample>& samples) {
    auto p = build_day_payload("org-1", "2024-03-04", kDay, samples, kClients);
    EXPECT_TRUE(p.has_value()) << p.error();
    return p.value_or(nlohmann::json());
}

std::string refusal(const std::vector<ActivitySample>& samples) {
    auto p = build_day_payload("org-1", "2024-03-04", kDay, samples, kClients);
    EXPECT_FALSE(p.has_value());
    return p ? "" : p.error();
}

}  // namespace

TEST(DayPayload, StretchesCloseTogetherMakeOneLineWithAStableTextAndHash) {
    auto p = build({stretch(at(10, 0), at(10, 30), 1, true, "p-1"),
                    stretch(at(10, 30, 20), at(11, 0), 1, true, "p-1")});
    const std::string text =
        "{\"assignedMinutes\":60,\"date\":\"2024-03-04\",\"entries\":[{\"clientId\":\"cl-1\","
        "\"end\":\"11:00\",\"minutes\":60,\"projectId\":\"p-1\",\"start\":\"10:00\"}],"
        "\"notedMinutes\":60,\"orgId\":\"org-1\"}";
    EXPECT_EQ(payload_text(p), text);
    EXPECT_EQ(payload_hash(p), "4d659cdb910a8403");

    auto gap = build({stretch(at(10, 0), at(10, 30), 1, true, "p-1"),
                      stretch(at(10, 30, 31), at(11, 0), 1, true, "p-1")});
    ASSERT_EQ(gap["entries"].size(), 2u);
    EXPECT_EQ(gap["entries"][1]["start"], "10:31");
    EXPECT_EQ(gap["assignedMinutes"], 59);
}

TEST(DayPayload, MinutesRoundToTheNearestAndStayInsideTheDay) {
    struct Case {
        const char* what;
        std::vector<ActivitySample> samples;
        nlohmann::json entries;
        int assigned;
        int noted;
    };
    const std::vector<Case> cases = {
        {"both ends round to one minute",
         {stretch(at(10, 0, 31), at(10, 0, 59), 1)},
         nlohmann::json::array(),
         0,
         0},
        {"half minutes round up",
         {stretch(at(10, 0, 29), at(10, 0, 31), 1)},
         {{{"clientId", "cl-1"}, {"end", "10:01"}, {"minutes", 1}, {"start", "10:00"}}},
         1,
         1},
        {"past midnight ends at 23:59 but counts in full",
         {stretch(at(23, 30), at(24, 30), 1)},
         {{{"clientId", "cl-1"}, {"end", "23:59"}, {"minutes", 29}, {"start", "23:30"}}},
         29,
         60},
        {"a line starting inside the previous one starts at its end",
         {stretch(at(10, 0), at(10, 30), 1), stretch(at(10, 10), at(10, 20), 2),
          stretch(at(10, 20), at(10, 40), 5, true, {}, {}, "Design")},
         {{{"clientId", "cl-1"}, {"end", "10:30"}, {"minutes", 30}, {"start", "10:00"}},
          {{"activityType", "Design"},
           {"clientId", "cl-2"},
           {"end", "10:40"},
           {"minutes", 10},
           {"start", "10:30"}}},
         40,
         60},
        {"unconfirmed and unassigned time only counts as noted",
         {stretch(at(9, 0), at(10, 0), 1, false), stretch(at(10, 0), at(10, 30), std::nullopt),
          stretch(at(10, 30), at(10, 45), 1)},
         {{{"clientId", "cl-1"}, {"end", "10:45"}, {"minutes", 15}, {"start", "10:30"}}},
         15,
         105},
        {"noted never below assigned",
         {stretch(at(10, 0, 0), at(10, 0, 45), 1), stretch(at(10, 0, 50), at(10, 1, 31), 1)},
         {{{"clientId", "cl-1"}, {"end", "10:02"}, {"minutes", 2}, {"start", "10:00"}}},
         2,
         2},
    };
    for (const Case& c : cases) {
        auto p = build(c.samples);
        EXPECT_EQ(p["entries"], c.entries) << c.what;
        EXPECT_EQ(p["assignedMinutes"], c.assigned) << c.what;
        EXPECT_EQ(p["notedMinutes"], c.noted) << c.what;
    }
}

TEST(DayPayload, NonBillableTimeNotesAndKindsOfWork) {
    auto p = build({stretch(at(12, 0), at(12, 45), 2, true, "p-1", "  lunch  ", "   "),
                    stretch(at(13, 0), at(13, 30), 1, true, std::nullopt, std::string(600, 'x'))});
    ASSERT_EQ(p["entries"].size(), 2u);
    EXPECT_EQ(p["entries"][0], (nlohmann::json{{"end", "12:45"},
                                               {"minutes", 45},
                                               {"nonBillableType", "break"},
                                               {"note", "lunch"},
                                               {"start", "12:00"}}));
    EXPECT_EQ(p["entries"][1]["note"], std::string(500, 'x'));

    // Notes are cut by characters, never inside one.
    std::string accented;
    for (int i = 0; i < 501; ++i) accented += "\xC3\xA9";
    auto q = build({stretch(at(13, 0), at(13, 30), 1, true, std::nullopt, accented)});
    EXPECT_EQ(q["entries"][0]["note"].get<std::string>().size(), 1000u);
}

TEST(DayPayload, FragmentedDaysAreGroupedPerClientAndJob) {
    std::vector<ActivitySample> samples;
    // 201 one-minute lines, alternating between a business client and a break.
    for (int i = 0; i <= 200; ++i) {
        std::optional<std::string> note;
        if (i == 2) note = "first";
        if (i == 4) note = "second";
        samples.push_back(
            stretch(at(0, 2 * i), at(0, 2 * i + 1), i % 2 == 0 ? 1 : 2, true, std::nullopt, note));
    }
    auto p = build(samples);
    EXPECT_EQ(p["entries"],
              (nlohmann::json{{{"clientId", "cl-1"}, {"minutes", 101}, {"note", "first"}},
                              {{"minutes", 100}, {"nonBillableType", "break"}}}));
    EXPECT_EQ(p["assignedMinutes"], 201);

    // Lines that cannot be grouped any further, or that add up past a day.
    std::vector<ActivitySample> jobs;
    for (int i = 0; i <= 200; ++i)
        jobs.push_back(stretch(at(0, 2 * i), at(0, 2 * i + 1), 1, true, "j" + std::to_string(i)));
    EXPECT_EQ(refusal(jobs), "Too many separate lines for one day");

    samples.push_back(stretch(at(8, 0), at(23, 59), 1, true, "p-1"));
    samples.push_back(stretch(at(8, 0), at(23, 59), 2));
    EXPECT_EQ(refusal(samples), "That is more than 24 hours for one day. Check the times.");
}

TEST(DayPayload, RefusesTimeOfClientsOutsideTheBusiness) {
    const std::string foreign =
        " is not one of your business's clients. Put that time against one of its clients instead.";
    EXPECT_EQ(refusal({stretch(at(9, 0), at(10, 0), 99)}), "A client on this day is missing");
    EXPECT_EQ(refusal({stretch(at(9, 0), at(10, 0), 3)}), "Local" + foreign);
    EXPECT_EQ(refusal({stretch(at(9, 0), at(10, 0), 4)}), "Elsewhere" + foreign);
    // Unconfirmed time of such clients is not sent, so it is no reason to refuse.
    auto p =
        build({stretch(at(9, 0), at(10, 0), 99, false), stretch(at(10, 0), at(11, 0), 3, false)});
    EXPECT_TRUE(p["entries"].empty());
    EXPECT_EQ(p["notedMinutes"], 120);
}
