#include "commands/rule_replies.hpp"

#include "base/json.hpp"
#include "rules/rule_json.hpp"

namespace tidemark {

std::string rule_list_reply(const std::vector<Rule>& rules) {
    JsonWriter w;
    w.begin_array();
    for (const Rule& rule : rules) write_rule_json(w, rule);
    w.end_array();
    return w.take();
}

std::string rule_preview_reply(const RulePreview& preview) {
    JsonWriter w;
    w.begin_object();
    w.field("todaySecs", preview.today_secs);
    w.field("weekSecs", preview.week_secs);
    w.field("examples", preview.examples);
    w.end_object();
    return w.take();
}

std::string rule_proposals_reply(const std::vector<RuleProposal>& proposals) {
    JsonWriter w;
    w.begin_array();
    for (const RuleProposal& p : proposals) {
        w.begin_object();
        w.field("kind", p.kind);
        w.field("pattern", p.pattern);
        w.field("matchingSecs", p.matching_secs);
        w.end_object();
    }
    w.end_array();
    return w.take();
}

std::string rule_suggestions_reply(const std::vector<RuleSuggestion>& suggestions) {
    JsonWriter w;
    w.begin_array();
    for (const RuleSuggestion& s : suggestions) {
        w.begin_object();
        w.field("kind", s.kind);
        w.field("pattern", s.pattern);
        w.field("clientId", s.client_id);
        w.field("clientName", s.client_name);
        w.field("secs", s.secs);
        w.field("days", static_cast<int64_t>(s.days));
        w.field("unassignedSecs", s.unassigned_secs);
        w.end_object();
    }
    w.end_array();
    return w.take();
}

std::string apply_past_reply(const ApplyPastResult& result) {
    JsonWriter w;
    w.begin_object();
    w.field("secs", result.secs);
    w.field("days", result.days);
    w.field("done", result.done);
    w.end_object();
    return w.take();
}

std::string import_result_reply(const ImportResult& result) {
    JsonWriter w;
    w.begin_object();
    w.field("added", static_cast<uint64_t>(result.added));
    w.field("skipped", result.skipped);
    w.end_object();
    return w.take();
}

}  // namespace tidemark
