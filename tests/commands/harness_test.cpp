#include "harness.hpp"

#include <gtest/gtest.h>

#include "commands/app_state.hpp"
#include "engine/session.hpp"
#include "platform/linux/token_protection.hpp"
#include "store/store.hpp"

using namespace tidemark;
using Lines = std::vector<std::string>;

TEST(CommandHarness, UnknownNamesAndDirectives) {
    test::Harness h;
    EXPECT_EQ(h.run("# a comment\n"
                    "\n"
                    "Get_Status\t{}\n"
                    "\t{}\n"
                    "get_\t{}\n"
                    "suggest_rules_from_historyx\t{}\n"
                    "@now 1700000000\n"
                    "@offset -3600\n"
                    "@now soon\n"),
              (Lines{
                  "refused\tCommand Get_Status not found",
                  "refused\tCommand  not found",
                  "refused\tCommand get_ not found",
                  "refused\tCommand suggest_rules_from_historyx not found",
                  "ok",
                  "ok",
                  "refused\t@now needs a whole number of seconds",
              }));
}

TEST(CommandHarness, StoresASignInSealedForTheUser) {
    test::Harness h;
    EXPECT_EQ(h.run("@session {\"token\":\"tok-1\",\"email\":\" ann@example.com \","
                    "\"orgs\":[[\"org-1\",\"Harbour & Co\"]],\"orgId\":\"org-1\"}\n"
                    "@session {\"token\":\"tok-2\"}\n"
                    "@session\n",
                    "", ""),
              (Lines{
                  "ok",
                  "refused\t@session needs {\"token\", \"email\", \"orgs\", \"orgId\"}",
                  "refused\t@session needs {\"token\", \"email\", \"orgs\", \"orgId\"}",
              }));

    auto store = open_store((h.data_dir() / kDatabaseFile).string());
    ASSERT_TRUE(store) << store.error();
    auto sealed = store->get_setting(kSessionToken);
    ASSERT_TRUE(sealed && *sealed);
    EXPECT_EQ(sealed->value().find("tok-1"), std::string::npos);
    KeyFileTokenProtection protection(h.dir() / "config" / "com.marrowfen.tidemark");
    auto session =
        load_session([&](std::string_view key) { return store->get_setting(key); }, protection);
    ASSERT_TRUE(session && *session);
    EXPECT_EQ((*session)->token, "tok-1");
    EXPECT_EQ((*session)->email, "ann@example.com");
    EXPECT_EQ((*session)->org_name, "Harbour & Co");
}
