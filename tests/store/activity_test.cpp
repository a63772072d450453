#include <functional>
#include <tuple>

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

// One row as "start-end client confirmed [deleted_at]", to compare whole days at a glance.
std::string shape(const ActivitySample& s) {
    return std::to_string(s.start) + "-" + std::to_string(s.end) + " c" +
           (s.client_id ? std::to_string(*s.client_id) : "-") + (s.confirmed ? " yes" : " no");
}

class ActivityTest : public StoreTest {
  protected:
    void add(int64_t start, int64_t end, const std::string& program = "code",
             const std::string& title = "main.cpp") {
        ok(store().insert_sample({program, title, std::nullopt, start, end, false}));
    }
    std::vector<std::string> live(int64_t from = 0, int64_t to = 1'000'000) {
        std::vector<std::string> out;
        for (const auto& s : ok(store().samples_between(from, to))) out.push_back(shape(s));
        return out;
    }
    std::vector<std::string> binned() {
        std::vector<std::string> out;
        for (const auto& s : ok(store().deleted_samples())) {
            out.push_back(shape(s) + " @" + std::to_string(s.deleted_at));
        }
        return out;
    }
};

using Shapes = std::vector<std::string>;

TEST_F(ActivityTest, InsertedStretchesReadBackWithTheirDefaults) {
    ok(store().insert_sample({"firefox", "Docs", "docs.example.com", 100, 160, true}));
    const auto rows = ok(store().samples_between(100, 101));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].program, "firefox");
    EXPECT_EQ(rows[0].path_or_url, "docs.example.com");
    EXPECT_TRUE(rows[0].is_private);
    EXPECT_EQ(rows[0].client_id, std::nullopt);
    EXPECT_FALSE(rows[0].confirmed);
    EXPECT_EQ(rows[0].note, std::nullopt);
    EXPECT_TRUE(ok(store().samples_between(101, 200)).empty());
}

TEST_F(ActivityTest, AssigningInsideARowCutsItAtBothEdges) {
    add(36000, 39600);
    EXPECT_EQ(ok(store().assign_range(36900, 38700, 7, std::string("p1"))), 1);
    EXPECT_EQ(live(), (Shapes{"36000-36900 c- no", "36900-38700 c7 no", "38700-39600 c- no"}));
    EXPECT_EQ(ok(store().samples_between(36900, 36901))[0].project_id, "p1");

    // Edges equal to a row's start or end cut nothing; clearing takes the client away.
    EXPECT_EQ(ok(store().assign_range(36900, 38700, std::nullopt, std::nullopt)), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM activity_sample"), 3);
    EXPECT_EQ(live()[1], "36900-38700 c- no");
}

TEST_F(ActivityTest, EveryRowThatCrossesAnEdgeIsCutAndBinnedPiecesStayBinned) {
    add(100, 400);
    ok(store().soft_delete_range(100, 400, 999));
    add(100, 400);  // filled by hand over the time of the binned row
    ok(store().assign_range(200, 300, 5, std::nullopt));
    EXPECT_EQ(live(), (Shapes{"100-200 c- no", "200-300 c5 no", "300-400 c- no"}));
    EXPECT_EQ(binned(), (Shapes{"100-200 c- no @999", "200-300 c- no @999", "300-400 c- no @999"}));
}

// A cut bounded by an earliest start cuts every row, live or binned, that
// starts from the bound and crosses the time, and leaves those starting
// before the bound whole.
TEST_F(ActivityTest, ABoundedCutLooksOnlyAtRowsFromItsBound) {
    add(100, 900);  // starts before the bound
    add(300, 700);
    add(400, 800);
    exec("UPDATE activity_sample SET deleted_at=999 WHERE start=400");
    add(550, 600);  // ends before the cut
    ok(store().split_sample_at(500, 200));
    EXPECT_EQ(live(), (Shapes{"100-900 c- no", "300-500 c- no", "500-700 c- no", "550-600 c- no"}));
    EXPECT_EQ(binned(), (Shapes{"400-500 c- no @999", "500-800 c- no @999"}));
}

TEST_F(ActivityTest, RangeEditsWithoutCutTakeRowsWholeByTheirStart) {
    add(100, 200);
    add(200, 300);
    ok(store().assign_range(100, 300, 4, std::nullopt));
    // [150, 250): the row starting at 200 is taken whole, the one at 100 not at all.
    EXPECT_EQ(ok(store().confirm_range(150, 250)), 1);
    EXPECT_EQ(ok(store().set_range_note(150, 250, "  call with Ann \n", " \t")), 1);
    EXPECT_EQ(live(), (Shapes{"100-200 c4 no", "200-300 c4 yes"}));
    const auto second = ok(store().samples_between(200, 201))[0];
    EXPECT_EQ(second.note, "call with Ann");
    EXPECT_EQ(second.activity_type, std::nullopt);
    EXPECT_EQ(ok(store().tracked_seconds_between(150, 250)), 100);
    EXPECT_EQ(ok(store().unconfirmed_seconds_between(0, 1000)), 100);
    EXPECT_TRUE(ok(store().count_confirmed_in_range(200, 201)));
    EXPECT_FALSE(ok(store().count_confirmed_in_range(100, 200)));

    // Confirmed rows stay live; restore takes back whatever started in the range.
    EXPECT_EQ(ok(store().soft_delete_range(0, 1000, 50)), 1);
    EXPECT_EQ(live(), (Shapes{"200-300 c4 yes"}));
    EXPECT_EQ(ok(store().restore_range(150, 250)), 0);
    EXPECT_EQ(ok(store().restore_range(100, 101)), 1);
    EXPECT_EQ(live().size(), 2u);
}

// The day's sum is kept between reads and follows every write: through this
// connection, inside a transaction rolled back, and by another connection.
TEST_F(ActivityTest, TheKeptDaySumFollowsEveryWrite) {
    const auto sum = [&] { return ok(store().tracked_seconds_between(0, 1000)); };
    add(100, 160);
    EXPECT_EQ(sum(), 60);
    add(200, 230);
    EXPECT_EQ(sum(), 90) << "a row written here";
    ok(store().soft_delete_range(200, 230, 5));
    EXPECT_EQ(sum(), 60) << "a row deleted";
    EXPECT_EQ(ok(store().tracked_seconds_between(0, 150)), 60) << "another range";

    auto undone = store().transaction([&]() -> DbResult<void> {
        add(300, 400);
        EXPECT_EQ(sum(), 160) << "the transaction's own row";
        return std::unexpected(std::string("undone"));
    });
    ASSERT_FALSE(undone);
    EXPECT_EQ(sum(), 60) << "the row rolled back";
    auto read = store().read_transaction([&]() -> DbResult<int64_t> { return sum(); });
    EXPECT_EQ(ok(std::move(read)), 60);

    Store other = ok(open_store(db_path()));
    ok(other.insert_sample({"code", "x", std::nullopt, 500, 510, false}));
    EXPECT_EQ(sum(), 70) << "a row written by another connection";
    ok(other.db().execute("UPDATE activity_sample SET end=end+100 WHERE start=500"));
    EXPECT_EQ(sum(), 170);
}

TEST_F(ActivityTest, FillingARange) {
    // Empty range: one row covers it all.
    EXPECT_EQ(
        ok(store().assign_range_with_fill(0, 600, 3, std::nullopt, "  ", "", "Manual", "Added"))
            .assigned_secs,
        600);
    const auto added = ok(store().samples_between(0, 1))[0];
    EXPECT_EQ(std::tie(added.program, added.title), std::tie("Manual", "Added"));
    EXPECT_EQ(added.note, std::nullopt);

    // Covered by rows with a client: nothing changes.
    const auto kept =
        ok(store().assign_range_with_fill(0, 600, 9, std::nullopt, "", "", "Manual", "Added"));
    EXPECT_EQ(std::tie(kept.assigned_secs, kept.kept_secs), std::make_tuple(0, 600));
    EXPECT_EQ(live(), (Shapes{"0-600 c3 no"}));

    // A row without a client is assigned, gaps are filled, and a binned row's
    // time counts as a gap while the binned row stays in the bin.
    add(1000, 1200);
    add(1300, 1400);
    ok(store().soft_delete_range(1300, 1400, 7));
    const auto mixed = ok(store().assign_range_with_fill(900, 1500, 2, std::string("job"), "review",
                                                         "design", "Manual", "Added"));
    EXPECT_EQ(std::tie(mixed.assigned_secs, mixed.kept_secs), std::make_tuple(600, 0));
    EXPECT_EQ(live(900, 1500), (Shapes{"900-1000 c2 no", "1000-1200 c2 no", "1200-1500 c2 no"}));
    EXPECT_EQ(binned(), (Shapes{"1300-1400 c- no @7"}));
    EXPECT_EQ(ok(store().samples_between(1000, 1001))[0].note, "review");
}

TEST_F(ActivityTest, DeletionsAndPurges) {
    add(100, 200, "Slack");
    add(200, 300, "slack");
    add(300, 400, "SLACK");
    add(400, 500, "code");
    ok(store().assign_range(300, 400, 1, std::nullopt));
    ok(store().confirm_range(300, 400));
    EXPECT_EQ(ok(store().delete_unconfirmed_samples_of_program("sLaCk")), 2);
    EXPECT_EQ(live(), (Shapes{"300-400 c1 yes", "400-500 c- no"}));

    ok(store().soft_delete_range(400, 500, 9));
    EXPECT_EQ(ok(store().purge_deleted_samples()), 1);
    add(600, 700);
    add(700, 800);
    EXPECT_EQ(ok(store().delete_samples_before(600)), 1);
    EXPECT_EQ(ok(store().delete_range(700, 800)), 1);

    ok(store().put_program_icon("code", Blob{1, 2}));
    ok(store().put_program_name("code", "Code"));
    ok(store().set_setting("welcome_back", "0"));
    ok(store().upsert_day_sync(0, "k", "h"));
    EXPECT_EQ(ok(store().delete_all_activity()), 1);
    EXPECT_EQ(
        scalar("SELECT (SELECT COUNT(*) FROM activity_sample)+(SELECT COUNT(*) FROM program_icon)"
               "+(SELECT COUNT(*) FROM program_name)"),
        0);
    EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM settings)+(SELECT COUNT(*) FROM day_sync)"
                     "+(SELECT COUNT(*) FROM client)"),
              2 + 1 + 5);
}

// An operation of several statements that fails part way leaves nothing of
// itself behind.
TEST_F(ActivityTest, AFailingStatementUndoesTheWholeOperation) {
    struct Case {
        const char* trigger;
        std::function<bool(Store&)> run;  // true when the operation succeeded
    };
    const Case cases[] = {
        {"BEFORE UPDATE OF end ON activity_sample",
         [](Store& s) { return s.assign_range(150, 160, 1, std::nullopt).has_value(); }},
        {"BEFORE INSERT ON activity_sample WHEN NEW.program='Manual'",
         [](Store& s) {
             return s.assign_range_with_fill(0, 1000, 1, std::nullopt, "", "", "Manual", "x")
                 .has_value();
         }},
        {"BEFORE DELETE ON activity_sample",
         [](Store& s) { return s.delete_all_activity().has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        ok(store().delete_all_activity());
        add(100, 200);
        ok(store().put_program_icon("code", Blob{1}));
        exec(std::string("CREATE TRIGGER refuse ") + c.trigger +
             " BEGIN SELECT RAISE(ABORT,'refused'); END;");
        EXPECT_FALSE(c.run(store()));
        exec("DROP TRIGGER refuse");
        EXPECT_EQ(live(), (Shapes{"100-200 c- no"}));
        EXPECT_TRUE(ok(store().has_program_icon("code")));
    }
}

TEST_F(ActivityTest, BadTextIsRepairedOnTheWayInAndUnreadableRowsFailTheRead) {
    ok(store().insert_sample({"code", "bad \xff title", std::nullopt, 100, 200, false}));
    EXPECT_EQ(ok(store().samples_between(0, 1000))[0].title, "bad \xEF\xBF\xBD title");
    ok(store().set_range_note(0, 1000, "caf\xc3", ""));
    EXPECT_EQ(ok(store().samples_between(0, 1000))[0].note, "caf\xEF\xBF\xBD");

    exec(
        "INSERT INTO activity_sample (start,end,program,title,private) VALUES "
        "(300,400,'x',CAST(X'FF' AS TEXT),0)");
    auto bad_text = store().samples_between(0, 1000);
    ASSERT_FALSE(bad_text);
    EXPECT_EQ(bad_text.error(), "Column 4 (title) holds text that is not valid UTF-8");
    exec("UPDATE activity_sample SET title='x', end=400.5 WHERE start=300");
    auto bad_type = store().samples_between(0, 1000);
    ASSERT_FALSE(bad_type);
    EXPECT_EQ(bad_type.error(), "Column 2 (end) holds a real number where an integer was expected");
}

}  // namespace
}  // namespace tidemark::testing
