#include "online/engine_sign_in.hpp"

#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "online/sign_in.hpp"

using namespace tidemark;
using tidemark::testing::EngineTest;

namespace {

class EngineSignInTest : public EngineTest {};

}  // namespace

TEST_F(EngineSignInTest, SignInIsStoredProtectedAndReadBackThroughTheEngine) {
    EngineSignIn engine_sign_in(engine());
    const auto granted = nlohmann::json::parse(R"({
        "token": "secret-token",
        "orgs": [{"id": "o1", "name": "One"}, {"id": "o2", "name": "Two"}],
        "homeOrgId": "o2"})");
    auto info = store_sign_in(engine_sign_in, protection_, "  a@b.c ", granted);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(
        session_info_json(*info),
        R"({"email":"a@b.c","orgId":"o2","orgName":"Two","orgs":[{"id":"o1","name":"One"},{"id":"o2","name":"Two"}]})");

    auto stored = side().get_setting(kSessionToken);
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ((*stored)->find("secret"), std::string::npos);
    EXPECT_EQ(engine().session()->value().token, "secret-token");

    auto switched = switch_business(engine_sign_in, "o1");
    ASSERT_TRUE(switched.has_value()) << switched.error();
    EXPECT_EQ(switched->org_name, "One");
}
