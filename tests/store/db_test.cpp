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

}  // namespace
}  // namespace tidemark::testing
