// The rule list as rows of the table `rule`.
//
// One row per `Rule`: its kind as the table's kind text ("location",
// "title", "program", "meeting"), pattern, client, hits, and its `Spec` as
// JSON text in `spec` (NULL for a rule made by learning). `load_rules` gives
// the list in precedence order: order descending, then id ascending. A row
// whose kind text is none of the four is left out of the list (and left in
// the table); a `spec` text that does not read gives the default `Spec`.
//
// The rows themselves are read and written through store/rule_rows.hpp,
// which also gives a rule another client and deletes one. Each function
// returns its result or the database's error text. An operation of several
// statements runs in one transaction.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/matching.hpp"
#include "rules/rule.hpp"
#include "store/rule_rows.hpp"
#include "store/store.hpp"

namespace tidemark {

// Every listed rule, in precedence order.
DbResult<std::vector<Rule>> load_rules(Store& store);

// The listed rules prepared for matching. Kept beside the store's connection
// and read anew only after the rule table changed, so views and the tray's
// current client do not read and prepare 200 rules on every call.
DbResult<std::shared_ptr<const RuleSet>> prepared_rules(Store& store);

// Learns that `pattern` of `kind` belongs to `client_id`: the first plain rule
// of that kind whose pattern equals it ignoring ASCII case gets the client and
// one more hit (its own pattern and case stay); without one, a new plain rule
// with hits 1 is inserted. Rules with settings are never changed by learning.
DbResult<void> learn_rule(Store& store, RuleKind kind, std::string_view pattern, int64_t client_id);

// The first plain rule of `rules` (in their order) of `kind` whose pattern
// equals `pattern` ignoring the case of ASCII letters.
std::optional<Rule> find_rule_by_kind_and_pattern(const std::vector<Rule>& rules, RuleKind kind,
                                                  std::string_view pattern);

// `rules` (a list in precedence order) as `learn_rule` of the plain rule
// `learnt` would leave them, in the same order, without writing anything:
// what accepting a proposal is measured against before it is accepted.
std::vector<Rule> rules_after_learning(std::vector<Rule> rules, const Rule& learnt);

// Writes an edited, created or imported rule with its `Spec` as JSON text.
// Id 0 inserts a new row with hits 0 and returns its id; any other id updates
// that row's kind, pattern, client and spec, keeps its stored hits, and
// returns the id (also when no row has it: callers check first).
DbResult<int64_t> write_rule(Store& store, const Rule& rule);

}  // namespace tidemark
