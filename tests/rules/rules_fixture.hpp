// A fresh store with helpers to add clients, stretches and rules, for the
// tests of rule editing, preview, learning, history and exchange.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rules/rule.hpp"
#include "rules/rule_rows.hpp"
#include "store/store_fixture.hpp"

namespace tidemark::testing {

class RulesTest : public StoreTest {
  protected:
    int64_t add_client(const std::string& name) { return ok(store().add_client_named(name)).id; }

    // A business client with the given job ids.
    int64_t add_business_client(const std::string& name, const std::vector<std::string>& jobs) {
        ServerClient c{"remote-" + name, name, {}, false};
        for (const auto& j : jobs) c.projects.push_back({j, "Job " + j});
        ok(store().upsert_server_clients("org", {c}));
        for (const Client& listed : ok(store().list_clients())) {
            if (listed.name == name) return listed.id;
        }
        throw std::runtime_error("client not stored");
    }

    void add_stretch(int64_t start, int64_t end, const std::string& program,
                     const std::string& title, std::optional<std::string> place = std::nullopt,
                     bool is_private = false) {
        ok(store().insert_sample({program, title, std::move(place), start, end, is_private}));
    }

    void assign(int64_t from, int64_t to, int64_t client) {
        ok(store().assign_range(from, to, client, std::nullopt));
    }

    int64_t save(Rule rule) { return ok(write_rule(store(), rule)); }

    std::vector<Rule> rules() { return ok(load_rules(store())); }

    static Rule rule_of(RuleKind kind, std::string pattern, int64_t client) {
        Rule r;
        r.kind = kind;
        r.pattern = std::move(pattern);
        r.client_id = client;
        return r;
    }
};

}  // namespace tidemark::testing
