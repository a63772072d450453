#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

TEST_F(StoreTest, TransactionsCommitOnSuccessAndRollBackOnFailureAlsoWhenNested) {
    Store& s = store();
    auto outer = s.transaction([&]() -> DbResult<int> {
        ok(s.set_setting("a", "1"));
        auto inner = s.transaction([&]() -> DbResult<void> {
            ok(s.set_setting("b", "1"));
            return std::unexpected(std::string("inner failed"));
        });
        EXPECT_EQ(inner.error(), "inner failed");
        return 7;
    });
    EXPECT_EQ(ok(std::move(outer)), 7);
    EXPECT_EQ(ok(s.get_setting("a")), "1");
    EXPECT_EQ(ok(s.get_setting("b")), std::nullopt);
    EXPECT_FALSE(s.db().in_transaction());

    auto failed = s.transaction([&]() -> DbResult<void> {
        ok(s.set_setting("c", "1"));
        return s.db().execute("INSERT INTO nowhere VALUES (?1)", 1);
    });
    EXPECT_EQ(failed.error(), "no such table: nowhere");
    EXPECT_EQ(ok(s.get_setting("c")), std::nullopt);
}

TEST_F(StoreTest, OneRowQueriesSayWhenThereIsNoRow) {
    exec("DELETE FROM settings");
    auto flag = store().rule_table_v2_flag();
    ASSERT_FALSE(flag);
    EXPECT_EQ(flag.error(), "Query returned no rows");
}

// Statements are kept for reuse: a kept one starts afresh (no rows half-read,
// no values left bound), two uses of one text at once get two statements,
// a schema change reaches a kept one, and one that outlives its connection
// object still works and goes cleanly.
TEST_F(StoreTest, KeptStatementsStartAfreshAndFollowTheSchema) {
    Db& db = store().db();
    exec("CREATE TABLE t (a INTEGER, b INTEGER); INSERT INTO t VALUES (1, 10), (2, 20)");
    const std::string pick = "SELECT ?1, ?2";
    const auto row = [](const Statement& r) -> DbResult<std::pair<int64_t, bool>> {
        return std::pair{r.integer(0).value_or(-1), r.opt_integer(1).value_or(0).has_value()};
    };
    EXPECT_EQ(ok(db.select_one(pick, row, 7, 8)), (std::pair<int64_t, bool>{7, true}));
    EXPECT_EQ(ok(db.select_one(pick, row, 9)), (std::pair<int64_t, bool>{9, false}))
        << "the second value is no longer bound";

    const std::string all = "SELECT * FROM t ORDER BY a";
    {
        Statement first = ok(db.query(all));
        ASSERT_TRUE(ok(first.step()));  // left half-read
        Statement second = ok(db.query(all));
        ASSERT_TRUE(ok(second.step()));
        EXPECT_EQ(ok(second.integer(0)), 1) << "a statement of its own";
        ASSERT_TRUE(ok(first.step()));
        EXPECT_EQ(ok(first.integer(0)), 2);
    }
    Statement again = ok(db.query(all));
    ASSERT_TRUE(ok(again.step()));
    EXPECT_EQ(ok(again.integer(0)), 1) << "starts from the first row";
    again.reset();

    exec("ALTER TABLE t ADD COLUMN c TEXT DEFAULT 'x'");
    Statement widened = ok(db.query(all));
    ASSERT_TRUE(ok(widened.step()));
    EXPECT_EQ(ok(widened.text(2)), "x");

    close();  // the connection object goes first
    EXPECT_TRUE(ok(widened.step()));
    EXPECT_FALSE(ok(widened.step()));
}

}  // namespace
}  // namespace tidemark::testing
