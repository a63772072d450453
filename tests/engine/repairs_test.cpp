#include "engine/repairs.hpp"

#include <gtest/gtest.h>

#include "store/store_fixture.hpp"

using namespace tidemark;
using namespace tidemark::testing;

namespace {

class RepairsTest : public StoreTest {
  protected:
    void seed_labels() {
        ok(store().put_program_name("editor", "Editor"));
        ok(store().put_program_icon("broken", Blob(1151, 1)));
        ok(store().put_program_icon("fine", Blob(1150, 1)));
    }
    std::vector<std::string> icon_programs() {
        std::vector<std::string> names;
        for (const auto& icon : ok(store().list_program_icons())) names.push_back(icon.program);
        return names;
    }
};

}  // namespace

TEST_F(RepairsTest, LabelResetRunsUntilItsFlagHoldsTwo) {
    for (const char* flag : {"", "1", "two"}) {
        SCOPED_TRACE(flag);
        seed_labels();
        if (*flag) ok(store().set_setting(kLookRulesFlag, flag));
        ok(reset_program_labels(store()));
        EXPECT_TRUE(ok(store().list_program_names()).empty());
        EXPECT_EQ(icon_programs(), std::vector<std::string>{"fine"});
        EXPECT_EQ(ok(store().get_setting(kLookRulesFlag)), "2");
        ok(store().delete_setting(kLookRulesFlag));
    }

    // Done once: a later start changes nothing.
    ok(store().set_setting(kLookRulesFlag, "2"));
    seed_labels();
    ok(reset_program_labels(store()));
    EXPECT_EQ(ok(store().list_program_names()).size(), 1u);
    EXPECT_EQ(icon_programs(), (std::vector<std::string>{"broken", "fine"}));
}

TEST_F(RepairsTest, AFailedLabelResetLeavesItsFlagUnwritten) {
    seed_labels();
    exec(
        "CREATE TRIGGER keep_icons BEFORE DELETE ON program_icon "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
    auto result = reset_program_labels(store());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("disk I/O error"), std::string::npos);
    // The names were forgotten before the failure and stay forgotten.
    EXPECT_TRUE(ok(store().list_program_names()).empty());
    EXPECT_EQ(ok(store().get_setting(kLookRulesFlag)), std::nullopt);
}

namespace {

// The start of a PNG whose header declares `width` x `height`.
Blob png_header(uint32_t width, uint32_t height) {
    Blob b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> shift));
    }
    b.insert(b.end(), {8, 6, 0, 0, 0});
    return b;
}

}  // namespace

TEST_F(RepairsTest, OversizedPicturesAreForgottenOnce) {
    ok(store().put_program_icon("small", png_header(32, 32)));
    ok(store().put_program_icon("edge", png_header(256, 10)));
    ok(store().put_program_icon("huge", png_header(13000, 13000)));
    ok(store().put_program_icon("wide", png_header(257, 1)));
    ok(store().put_program_icon("empty", png_header(0, 16)));
    ok(store().put_program_icon("other", Blob{'G', 'I', 'F', '8', '9', 'a'}));
    ok(store().insert_sample({"huge", "Plans", std::nullopt, 1000, 1600, false}));
    ok(forget_oversized_icons(store()));
    EXPECT_EQ(icon_programs(), (std::vector<std::string>{"edge", "small"}));
    EXPECT_EQ(ok(store().get_setting(kBoundedIconsFlag)), "1");
    // Capture looks the program up again and stores its picture bounded.
    EXPECT_EQ(ok(store().programs_without_icon()), std::vector<std::string>{"huge"});

    // Done once: a later start changes nothing.
    ok(store().put_program_icon("huge", png_header(13000, 13000)));
    ok(forget_oversized_icons(store()));
    EXPECT_EQ(icon_programs(), (std::vector<std::string>{"edge", "huge", "small"}));
}

namespace {

Block block(int64_t start, int64_t end, std::optional<int64_t> client = {}, bool confirmed = false,
            std::optional<std::string> project = {}) {
    Block b;
    b.start = start;
    b.end = end;
    b.noted_secs = end - start;
    b.client_id = client;
    b.project_id = std::move(project);
    b.confirmed = confirmed;
    return b;
}

}  // namespace

TEST(FragmentAssignments, NeighbourRules) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<FragmentAssignment> want;
    };
    const std::vector<Case> cases{
        {"59 s between two blocks of A takes A and its job from the one before",
         {block(0, 100, 1, false, "job-a"), block(400, 459), block(700, 800, 1)},
         {{400, 459, 1, "job-a"}}},
        {"60 s is no fragment", {block(0, 100, 1), block(400, 460), block(700, 800, 1)}, {}},
        {"confirmed before: the one after",
         {block(0, 100, 1, true), block(400, 410), block(700, 800, 2)},
         {{400, 410, 2, std::nullopt}}},
        {"no client before: the one after",
         {block(0, 100), block(400, 410), block(700, 800, 2)},
         {{400, 410, 2, std::nullopt}}},
        {"301 s before: the one after",
         {block(0, 99, 1), block(400, 410), block(710, 800, 2)},
         {{400, 410, 2, std::nullopt}}},
        {"301 s after and nothing before", {block(0, 10), block(311, 400, 2)}, {}},
        {"first block: only the one after",
         {block(0, 10), block(100, 200, 3)},
         {{0, 10, 3, std::nullopt}}},
        {"last block: only the one before",
         {block(0, 100, 3), block(200, 210)},
         {{200, 210, 3, std::nullopt}}},
        {"two fragments in a row: blocks are worked out once",
         {block(0, 100, 1), block(150, 160), block(170, 180), block(250, 300, 2)},
         {{150, 160, 1, std::nullopt}, {170, 180, 2, std::nullopt}}},
        {"confirmed or assigned short blocks are not fragments",
         {block(0, 100, 1), block(150, 160, std::nullopt, true), block(170, 180, 2)},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fragment_assignments(c.blocks), c.want) << c.name;
    }
}

TEST_F(RepairsTest, TidyAssignsFragmentsOverTheWholeHistoryAndCutsCrossingRows) {
    // Client A for 200 s, then a 30 s fragment of another program after a
    // 20 s gap, then a long unassigned stretch; a day later the same again.
    const int64_t client = ok(store().add_client_named("Acme")).id;
    for (int64_t day : {int64_t{0}, int64_t{86400}}) {
        const int64_t t = 1772445600 + day;
        ok(store().insert_sample({"mail", "Inbox", std::nullopt, t, t + 200, false}));
        ok(store().insert_sample({"chat", "Team", std::nullopt, t + 220, t + 250, false}));
        ok(store().insert_sample({"editor", "notes", std::nullopt, t + 900, t + 1500, false}));
        ok(store().assign_range(t, t + 200, client, std::string("job-1")));
    }
    // A binned stretch that crosses the second fragment's end: no block sees
    // it, but the assignment must cut it where the fragment ends.
    const int64_t t2 = 1772445600 + 86400;
    ok(store().insert_sample({"old", "", std::nullopt, t2 + 240, t2 + 600, false}));
    exec("UPDATE activity_sample SET deleted_at=1 WHERE program='old'");

    EXPECT_EQ(ok(tidy_fragments(store(), kUtc)), 2);

    std::vector<std::string> rows;
    for (const auto& s : ok(store().samples_between(0, INT64_MAX))) {
        rows.push_back(s.program + " " + std::to_string(s.start - 1772445600) + ".." +
                       std::to_string(s.end - 1772445600) + " " +
                       (s.client_id ? s.project_id.value_or("-") : "none"));
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{"mail 0..200 job-1", "chat 220..250 job-1",
                                        "editor 900..1500 none", "mail 86400..86600 job-1",
                                        "chat 86620..86650 job-1", "editor 87300..87900 none"}));
    // The binned stretch was cut at the fragment's end and stays binned.
    std::vector<std::pair<int64_t, int64_t>> binned;
    for (const auto& s : ok(store().deleted_samples()))
        binned.emplace_back(s.start - t2, s.end - t2);
    EXPECT_EQ(binned, (std::vector<std::pair<int64_t, int64_t>>{{240, 250}, {250, 600}}));
}

// The tidy goes a stretch of days at a time and remembers how far it got: a
// fragment just after midnight still takes the client of a block just before
// it (the step widens to a quiet cut), days with nothing unconfirmed on a
// client are passed over, and a tidy stopped after one step goes on from
// there, not from the start.
TEST_F(RepairsTest, TidyStepsWidenToQuietCutsAndResumeWhereTheyStopped) {
    const int64_t client = ok(store().add_client_named("Acme")).id;
    const int64_t midnight = 1772496000;  // a UTC midnight
    const auto add = [&](const char* program, int64_t from, int64_t to) {
        ok(store().insert_sample({program, "", std::nullopt, from, to, false}));
    };
    // Across midnight: client A until 23:59:00, a fragment from 00:00:30.
    add("mail", midnight - 3600, midnight - 60);
    add("chat", midnight + 30, midnight + 60);
    add("editor", midnight + 1000, midnight + 3000);
    ok(store().assign_range(midnight - 3600, midnight - 60, client, std::nullopt));
    // Ten days later the same pattern within one day.
    const int64_t later = midnight + 10 * 86400 + 36000;
    add("mail", later, later + 600);
    add("chat", later + 620, later + 650);
    add("editor", later + 2000, later + 3000);
    ok(store().assign_range(later, later + 600, client, std::nullopt));

    exec("PRAGMA wal_autocheckpoint=123");
    const TidyStep first = ok(tidy_fragments_step(store(), kUtc));
    EXPECT_EQ(first.assigned, 1);
    EXPECT_FALSE(first.done);
    // A step writes with checkpoints further apart, then leaves the
    // connection's interval as it found it.
    EXPECT_EQ(scalar("PRAGMA wal_autocheckpoint"), 123);
    const int64_t reached = std::stoll(*ok(store().get_setting(kTidyFragmentsFrom)));
    EXPECT_GT(reached, midnight + 60);
    EXPECT_LE(reached, later);

    // As if the program had been quit here: the fragment already given a
    // client is not looked at again, the later one is.
    ok(store().assign_range(midnight + 30, midnight + 60, std::nullopt, std::nullopt));
    EXPECT_EQ(ok(tidy_fragments(store(), kUtc)), 1);
    std::vector<std::string> on_client;
    for (const auto& s : ok(store().samples_between(0, INT64_MAX))) {
        if (s.client_id) on_client.push_back(s.program + "@" + std::to_string(s.start - midnight));
    }
    EXPECT_EQ(on_client, (std::vector<std::string>{"mail@-3600", "mail@900000", "chat@900620"}));
    EXPECT_TRUE(ok(tidy_fragments_step(store(), kUtc)).done);
}
