// Checking, cleaning and editing the rule list.
//
// `validate_rule` is the one gate a rule passes before it is stored or
// previewed: it checks the texts, lists, days, time window, client and job in
// a fixed order and answers the first problem as a sentence for the user, or
// the rule with its texts trimmed and its days sorted. The editing functions
// work on the rule rows of the store and answer the rule list afresh.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"
#include "store/store.hpp"

namespace tidemark {

using RuleResult = std::expected<std::vector<Rule>, std::string>;

inline constexpr std::string_view kRuleGone = "That rule is gone.";
inline constexpr std::string_view kClientNotListed = "That client is not on the list.";

// The cleaned rule, or the first problem with it. Reads the client list;
// writes nothing.
std::expected<Rule, std::string> validate_rule(Store& store, const Rule& rule);

// The client of `clients` with id `id`.
const Client* find_client_by_id(const std::vector<Client>& clients, int64_t id);

// Validates and writes a rule (id 0 adds one); answers the list afresh.
RuleResult save_rule(Store& store, const Rule& rule);

// Switches a stored rule on or off without validating it again.
RuleResult enable_rule(Store& store, int64_t rule_id, bool on);

// Swaps a rule with its neighbour in precedence order and renumbers the
// whole list n..1 in one transaction. Without a neighbour nothing is written.
RuleResult move_rule(Store& store, int64_t rule_id, bool up);

// Points a rule at another client, which must be on the client list. The
// rule's job is kept only when it is one of the new client's jobs, so time
// later given through the rule never carries another client's job. An id
// that no rule has changes nothing.
std::expected<void, std::string> set_rule_client(Store& store, int64_t rule_id, int64_t client_id);

}  // namespace tidemark
