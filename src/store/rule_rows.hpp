// The table `rule` as stored rows: what the rule list reads and writes.
//
// A row holds a rule's kind as text ("location", "title", "program",
// "meeting"), pattern, client, hits and its settings as JSON text in `spec`
// (none for a rule made by learning). Reading the kind and the settings is
// the rules' own business; here they stay texts.
//
// Each function returns its result or the database's error text.
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace tidemark {

// A row as stored, before its kind and spec texts are read.
struct RuleRow {
    int64_t id = 0;
    std::string kind;
    std::string pattern;
    int64_t client_id = 0;
    int64_t hits = 0;
    std::optional<std::string> spec;
};

// Every row, id ascending.
DbResult<std::vector<RuleRow>> rule_rows(Store& store);

// Inserts a learnt rule: hits 1, no settings.
DbResult<void> insert_learnt_rule(Store& store, std::string_view kind, std::string_view pattern,
                                  int64_t client_id);

// Gives a rule `client_id` and one more hit. An id without a row changes nothing.
DbResult<void> add_rule_hit(Store& store, int64_t rule_id, int64_t client_id);

// Inserts a rule with hits 0 and returns its id.
DbResult<int64_t> insert_rule_row(Store& store, std::string_view kind, std::string_view pattern,
                                  int64_t client_id, std::string_view spec);

// Sets a rule's kind, pattern, client and settings; its hits stay. An id
// without a row changes nothing.
DbResult<void> update_rule_row(Store& store, int64_t rule_id, std::string_view kind,
                               std::string_view pattern, int64_t client_id, std::string_view spec);

// Gives a rule another client. An id without a row changes nothing.
DbResult<void> update_rule_client(Store& store, int64_t rule_id, int64_t client_id);

// Deletes a rule. An id without a row changes nothing.
DbResult<void> delete_rule_row(Store& store, int64_t rule_id);

}  // namespace tidemark
