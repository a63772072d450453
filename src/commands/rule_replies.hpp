// The reply records of the rule commands, as compact JSON with a fixed key
// order: the rule list, a preview, proposals, history suggestions, the result
// of applying rules to past days, and the result of an import.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "rules/exchange.hpp"
#include "rules/history.hpp"
#include "rules/learning.hpp"
#include "rules/preview.hpp"
#include "rules/rule.hpp"

namespace tidemark {

std::string rule_list_reply(const std::vector<Rule>& rules);
// {"todaySecs","weekSecs","examples"}
std::string rule_preview_reply(const RulePreview& preview);
// [{"kind","pattern","matchingSecs"}...]
std::string rule_proposals_reply(const std::vector<RuleProposal>& proposals);
// [{"kind","pattern","clientId","clientName","secs","days","unassignedSecs"}...]
std::string rule_suggestions_reply(const std::vector<RuleSuggestion>& suggestions);
// {"secs","days","done"}
std::string apply_past_reply(const ApplyPastResult& result);
// {"added","skipped"}
std::string import_result_reply(const ImportResult& result);

}  // namespace tidemark
