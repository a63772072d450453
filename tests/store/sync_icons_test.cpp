#include <algorithm>

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

TEST_F(StoreTest, DaySyncKeepsWhatEachStepDoesNotTouch) {
    Store& s = store();
    EXPECT_EQ(ok(s.get_day_sync(86400)), std::nullopt);
    ok(s.mark_day_sent({86400, "k0", "h0"}, 1));
    ok(s.mark_day_error({86400, "k0", "h0"}, "nope", true));
    EXPECT_EQ(ok(s.get_day_sync(86400)), std::nullopt);

    ok(s.upsert_day_sync(86400, "k1", "h1"));
    auto sync = *ok(s.get_day_sync(86400));
    EXPECT_EQ(std::tie(sync.key, sync.hash), std::tie("k1", "h1"));
    EXPECT_EQ(sync.sent_hash, std::nullopt);
    EXPECT_EQ(sync.sent_at, std::nullopt);
    EXPECT_EQ(sync.error, std::nullopt);
    EXPECT_FALSE(sync.error_permanent);

    ok(s.mark_day_sent({86400, "k1", "h1"}, 500));
    ok(s.mark_day_error({86400, "k1", "h1"}, "The server said no", true));
    ok(s.upsert_day_sync(86400, "k2", "h2"));
    sync = *ok(s.get_day_sync(86400));
    EXPECT_EQ(std::tie(sync.key, sync.hash), std::tie("k2", "h2"));
    EXPECT_EQ(sync.sent_hash, "h1");
    EXPECT_EQ(sync.sent_at, 500);
    EXPECT_EQ(sync.error, "The server said no");
    EXPECT_TRUE(sync.error_permanent);

    ok(s.mark_day_sent({86400, "k2", "h2"}, 600));
    sync = *ok(s.get_day_sync(86400));
    EXPECT_EQ(sync.error, std::nullopt);
    EXPECT_FALSE(sync.error_permanent);
    EXPECT_EQ(sync.sent_hash, "h2");
}

TEST_F(StoreTest, IconsAreKeptPerExactProgramName) {
    Store& s = store();
    EXPECT_TRUE(ok(s.list_program_icons()).empty());
    ok(s.put_program_icon("Code", Blob{1}));
    ok(s.put_program_icon("Code", Blob{2, 2}));
    ok(s.put_program_icon("alpha", Blob{}));
    EXPECT_TRUE(ok(s.has_program_icon("Code")));
    EXPECT_FALSE(ok(s.has_program_icon("code")));
    const auto icons = ok(s.list_program_icons());
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].program, "Code");
    EXPECT_EQ(icons[0].png, (Blob{2, 2}));
    EXPECT_EQ(icons[1].png, Blob{});

    ok(s.put_program_icon("a", Blob(1150)));
    ok(s.put_program_icon("b", Blob(1151)));
    ok(s.put_program_icon("c", Blob(1152)));
    ok(s.delete_icons_of_size(1151));
    EXPECT_FALSE(ok(s.has_program_icon("b")));
    EXPECT_TRUE(ok(s.has_program_icon("a")));
    EXPECT_TRUE(ok(s.has_program_icon("c")));
}

TEST_F(StoreTest, ProgramsWithoutIconAreLiveNonEmptyAndListedOnce) {
    Store& s = store();
    for (const char* program : {"slack", "slack", "", "Code", "gone", "iconic"}) {
        ok(s.insert_sample({program, "t", std::nullopt, 100, 200, false}));
    }
    ok(s.insert_sample({"gone", "t", std::nullopt, 500, 600, false}));
    exec("UPDATE activity_sample SET deleted_at=1 WHERE program='gone'");
    ok(s.put_program_icon("iconic", Blob{1}));
    auto programs = ok(s.programs_without_icon());
    std::sort(programs.begin(), programs.end());
    EXPECT_EQ(programs, (std::vector<std::string>{"Code", "slack"}));
}

TEST_F(StoreTest, ProgramNamesAreListedInByteOrderAndCleared) {
    Store& s = store();
    ok(s.put_program_name("zoom", "Zoom"));
    ok(s.put_program_name("Word", "Microsoft Word"));
    ok(s.put_program_name("zoom", "Zoom Meetings"));
    const auto names = ok(s.list_program_names());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].program, "Word");
    EXPECT_EQ(names[1].label, "Zoom Meetings");
    ok(s.clear_program_names());
    EXPECT_TRUE(ok(s.list_program_names()).empty());
}

}  // namespace
}  // namespace tidemark::testing
