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
