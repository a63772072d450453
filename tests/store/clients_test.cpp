#include "store/clients.hpp"

#include "store_fixture.hpp"

namespace tidemark::testing {
namespace {

std::vector<std::string> names(const std::vector<Client>& clients) {
    std::vector<std::string> out;
    for (const Client& c : clients) out.push_back(c.name);
    return out;
}

std::string json(const Client& client) {
    JsonWriter out;
    write_client(out, client);
    return out.take();
}

TEST_F(StoreTest, AFreshStoreListsThePseudoClientsByStoredName) {
    const auto clients = ok(store().list_clients());
    EXPECT_EQ(names(clients),
              (std::vector<std::string>{"Admin", "Lunch / break", "Leave", "Meetings", "Other"}));
    EXPECT_EQ(
        json(clients[1]),
        R"({"id":3,"name":"Lunch / break","remote":false,"nonBillable":"break","projects":[],"fallbackIsGeneral":false})");
}

TEST_F(StoreTest, AddingAClientTrimsAndFindsExistingNamesIgnoringAsciiCase) {
    const Client acme = ok(store().add_client_named(" \u00a0Acme\t"));
    EXPECT_EQ(acme.name, "Acme");
    EXPECT_EQ(
        json(acme),
        R"({"id":6,"name":"Acme","remote":false,"nonBillable":null,"projects":[],"fallbackIsGeneral":false})");
    EXPECT_EQ(ok(store().add_client_named("ACME")).id, acme.id);
    EXPECT_EQ(ok(store().add_client_named("ACME")).name, "Acme");

    const Client admin = ok(store().add_client_named("nb:admin"));
    EXPECT_EQ(std::tie(admin.id, admin.name, admin.non_billable),
              std::make_tuple(1, "Admin", std::optional<std::string>("admin")));

    auto blank = store().add_client_named(" \n ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Type the client's name");
}

TEST_F(StoreTest, StoredProjectTextsThatAreNotPairsOfStringsGiveNoProjects) {
    const std::pair<const char*, size_t> cases[] = {
        {"NULL", 0},
        {"'[]'", 0},
        {"'{\"a\":\"b\"}'", 0},
        {"'[[\"a\"]]'", 0},
        {"'[[\"a\",\"b\"]] x'", 0},
        {"'[[\"a\",\"b\"]] '", 1},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text);
        exec(std::string("UPDATE client SET projects_json=") + text + " WHERE id=1");
        const auto clients = ok(store().list_clients());
        ASSERT_EQ(clients[0].projects.size(), count);
        if (count) {
            EXPECT_EQ(std::tie(clients[0].projects[0].id, clients[0].projects[0].title),
                      std::tie("a", "b"));
        }
    }
}

TEST_F(StoreTest, AnUnknownKindKeepsItsNameAndAWrongTypeFailsTheList) {
    exec("UPDATE client SET non_billable='travel', name='Road' WHERE id=5");
    const Client other = ok(store().list_clients()).back();
    EXPECT_EQ(std::tie(other.name, other.non_billable),
              std::make_tuple("Road", std::optional<std::string>("travel")));
    exec("UPDATE client SET remote_id=X'34' WHERE id=5");
    auto failed = store().list_clients();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Column 2 (remote_id) holds a blob where text was expected");
}

TEST_F(StoreTest, ServerClientsAdoptLocalOnesAndUpdateInPlace) {
    const int64_t local = ok(store().add_client_named("acme")).id;
    const std::vector<ServerClient> list{{"c1", "Acme", {{"p2", "B"}, {"p1", "A"}}, true}};
    ok(store().upsert_server_clients("o1", list));
    ok(store().upsert_server_clients("o1", list));
    auto clients = ok(store().list_clients());
    ASSERT_EQ(clients.size(), 6u);
    const Client& acme = clients[0];
    EXPECT_EQ(acme.id, local);
    EXPECT_EQ(
        json(acme),
        R"({"id":6,"name":"Acme","remote":true,"nonBillable":null,"projects":[{"id":"p2","title":"B"},{"id":"p1","title":"A"}],"fallbackIsGeneral":true})");
    EXPECT_EQ(std::tie(acme.remote_id, acme.org_id),
              std::make_tuple(std::optional<std::string>("c1"), std::optional<std::string>("o1")));

    ok(store().upsert_server_clients("o1", {{"c1", "Acme Ltd", {{"p3", "C"}}, false}}));
    clients = ok(store().list_clients());
    EXPECT_EQ(clients[0].name, "Acme Ltd");
    ASSERT_EQ(clients[0].projects.size(), 1u);
    EXPECT_EQ(clients[0].projects[0].id, "p3");
}

TEST_F(StoreTest, ServerClientsWhoseNameIsTakenAreLeftOutAndTheRestStored) {
    ok(store().upsert_server_clients("o1", {{"c1", "Acme", {}, false}}));
    const auto left_out = ok(store().upsert_server_clients(
        "o2", {{"c5", "Globex", {}, false},
               {"c9", "ACME", {}, false},         // another business's client
               {"c7", "globex", {}, false},       // earlier in this list
               {"c8", "NB:Meetings", {}, false},  // a pseudo-client's stored name
               {"c6", "Initech", {}, false}}));
    EXPECT_EQ(left_out, (std::vector<std::string>{"ACME", "globex", "NB:Meetings"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM client WHERE org_id='o2'"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM client WHERE name='Acme' AND org_id='o1'"), 1);
    // A rename onto a taken name keeps the old name.
    EXPECT_EQ(ok(store().upsert_server_clients("o2", {{"c5", "Initech", {}, false}})),
              (std::vector<std::string>{"Initech"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM client WHERE name='Globex'"), 1);
}

TEST(ClientJson, PairListEscapesAndKeepsOrder) {
    EXPECT_EQ(write_json_pair_list({}), "[]");
    EXPECT_EQ(write_json_pair_list({{"b", "say \"hi\""}, {"a", "x"}}),
              R"([["b","say \"hi\""],["a","x"]])");
}

}  // namespace
}  // namespace tidemark::testing
