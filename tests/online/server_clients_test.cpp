#include "online/server_clients.hpp"

#include <gtest/gtest.h>

using namespace tidemark;

TEST(ServerClients, SkipWhatCannotBeReadElementByElement) {
    const auto list = nlohmann::json::parse(R"([
        {"id": "c1", "name": "Acme", "projects": [{"id": "p1", "title": "Web"}, {"id": 2, "title": "x"}],
         "fallbackIsGeneral": true},
        {"id": 5, "name": "Number id"},
        {"id": "c2", "name": "Bare", "fallbackIsGeneral": "true"},
        {"id": "c3", "name": "Odd jobs", "projects": "none"},
        "junk"
    ])");
    auto clients = read_server_clients(list);
    ASSERT_EQ(clients.size(), 3u);
    EXPECT_EQ(clients[0].id, "c1");
    ASSERT_EQ(clients[0].projects.size(), 1u);
    EXPECT_EQ(clients[0].projects[0].title, "Web");
    EXPECT_TRUE(clients[0].fallback_is_general);
    EXPECT_FALSE(clients[1].fallback_is_general);
    EXPECT_TRUE(clients[1].projects.empty());
    EXPECT_TRUE(clients[2].projects.empty());
    EXPECT_TRUE(read_server_clients(nlohmann::json::object()).empty());
}

TEST(ServerClients, CreatedClientIsTheBodyOrItsClientMember) {
    auto whole = read_created_client({{"id", "c9"}, {"name", "New"}});
    auto inner = read_created_client({{"client", {{"id", "c9"}, {"name", "New"}}}});
    ASSERT_TRUE(whole && inner);
    EXPECT_EQ(whole->id, "c9");
    EXPECT_EQ(inner->name, "New");
    EXPECT_FALSE(read_created_client({{"client", {{"id", 9}}}}));
    EXPECT_FALSE(read_created_client(nullptr));

    Client local;
    local.id = 1;
    Client remote;
    remote.id = 2;
    remote.remote_id = "c9";
    EXPECT_EQ(find_client_by_remote_id({local, remote}, "c9")->id, 2);
    EXPECT_FALSE(find_client_by_remote_id({local, remote}, "C9"));
}
