#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

TEST_F(StoreTest, SettingsAreReadWrittenReplacedAndDeleted) {
    Store& s = store();
    EXPECT_EQ(ok(s.get_setting("remind_secs")), std::nullopt);
    ok(s.set_setting("remind_secs", "61200"));
    ok(s.set_setting("remind_secs", "3600"));
    EXPECT_EQ(ok(s.get_setting("remind_secs")), "3600");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings WHERE key='remind_secs'"), 1);
    ok(s.delete_setting("remind_secs"));
    ok(s.delete_setting("remind_secs"));
    EXPECT_EQ(ok(s.get_setting("remind_secs")), std::nullopt);

    ok(s.set_setting("live_client_name", ""));
    EXPECT_EQ(ok(s.get_setting("live_client_name")), "");
}

TEST_F(StoreTest, ASettingStoredAsBytesIsAnErrorNotAValue) {
    exec("INSERT INTO settings VALUES ('paused_until', X'3132')");
    auto value = store().get_setting("paused_until");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "Column 0 (value) holds a blob where text was expected");
}

TEST_F(StoreTest, LatestConsentVersionIsTheHighestRecorded) {
    Store& s = store();
    EXPECT_EQ(ok(s.latest_consent_version()), std::nullopt);
    ok(s.record_consent(4, 1000));
    ok(s.record_consent(3, 2000));
    ok(s.record_consent(4, 3000));
    EXPECT_EQ(ok(s.latest_consent_version()), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM consent WHERE version=4"), 2);
}

}  // namespace
}  // namespace tidemark::testing
