#include "rules/learning.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "base/time.hpp"
#include "rules/matching.hpp"
#include "rules/patterns.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {

Rule plain_rule(RuleKind kind, std::string pattern, int64_t client_id) {
    Rule rule;
    rule.kind = kind;
    rule.pattern = std::move(pattern);
    rule.client_id = client_id;
    return rule;
}

std::expected<std::vector<RuleProposal>, std::string> propose_rules(
    Store& store, int64_t day_start, int64_t offset, const std::vector<Range>& ranges,
    int64_t client_id) {
    std::vector<ActivitySample> given;
    for (const Range& range : ranges) {
        auto part = store.samples_between(range.from, range.to);
        if (!part) return std::unexpected(std::move(part.error()));
        given.insert(given.end(), std::make_move_iterator(part->begin()),
                     std::make_move_iterator(part->end()));
    }
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    auto day = store.samples_between(day_start, saturating_add(day_start, kSecondsPerDay));
    if (!day) return std::unexpected(std::move(day.error()));

    std::vector<RuleProposal> out;
    for (PatternSuggestion& found : suggest_patterns(given)) {
        const bool known = std::ranges::any_of(*rules, [&](const Rule& r) {
            return r.kind == found.kind && r.client_id == client_id &&
                   ascii_iequal(r.pattern, found.pattern);
        });
        if (known) continue;
        const PreparedRule rule(plain_rule(found.kind, found.pattern, client_id));
        int64_t secs = 0;
        for (const ActivitySample& s : *day) {
            if (s.client_id) continue;
            if (rule.matches(PreparedStretch(s), local_moment(s.start, offset)))
                secs = saturating_add(secs, s.end - s.start);
        }
        out.push_back({std::string(kind_db_name(found.kind)), std::move(found.pattern), secs});
    }
    return out;
}

std::expected<Rule, std::string> parse_accepted_rule(std::string_view kind,
                                                     std::string_view pattern, int64_t client_id) {
    const auto parsed = kind_from_db_name(kind);
    if (!parsed) return std::unexpected("That kind of rule is not known");
    const std::string_view trimmed = trim_white(pattern);
    if (trimmed.empty()) return std::unexpected("A rule needs some text");
    return plain_rule(*parsed, std::string(trimmed), client_id);
}

std::expected<void, std::string> assign_caught_blocks(Store& store, const Rule& rule,
                                                      const std::vector<ActivitySample>& day,
                                                      const std::vector<BlockSpan>& blocks,
                                                      int64_t offset) {
    const PreparedRule prepared(rule);
    for (const BlockSpan& block : blocks) {
        if (block.has_client || block.confirmed) continue;
        const bool caught = std::ranges::any_of(day, [&](const ActivitySample& s) {
            return s.start >= block.start && s.start < block.end && !s.client_id &&
                   prepared.matches(PreparedStretch(s), local_moment(s.start, offset));
        });
        if (!caught) continue;
        auto assigned = store.assign_range(block.start, block.end, rule.client_id, std::nullopt);
        if (!assigned) return std::unexpected(std::move(assigned.error()));
    }
    return {};
}

}  // namespace tidemark
