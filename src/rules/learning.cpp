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
    Store& store, const std::vector<Range>& ranges, const std::vector<Rule>& rules,
    int64_t client_id, const SecsTaken& taken) {
    std::vector<ActivitySample> given;
    for (const Range& range : ranges) {
        auto part = store.samples_between(range.from, range.to);
        if (!part) return std::unexpected(std::move(part.error()));
        given.insert(given.end(), std::make_move_iterator(part->begin()),
                     std::make_move_iterator(part->end()));
    }
    std::vector<RuleProposal> out;
    for (PatternSuggestion& found : suggest_patterns(given)) {
        const bool known = std::ranges::any_of(rules, [&](const Rule& r) {
            return r.kind == found.kind && r.client_id == client_id &&
                   ascii_iequal(r.pattern, found.pattern);
        });
        if (known) continue;
        const int64_t secs = taken(plain_rule(found.kind, found.pattern, client_id));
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

namespace {

// The first stretch of `day` (in start order) that starts at or after `at`.
std::span<const ActivitySample>::iterator first_from(std::span<const ActivitySample> day,
                                                     int64_t at) {
    return std::ranges::partition_point(day,
                                        [at](const ActivitySample& s) { return s.start < at; });
}

}  // namespace

std::vector<Range> caught_blocks(const Rule& rule, std::span<const ActivitySample> day,
                                 std::span<const BlockSpan> blocks, int64_t offset) {
    const PreparedRule prepared(rule);
    std::vector<Range> out;
    for (const BlockSpan& block : blocks) {
        if (block.has_client || block.confirmed) continue;
        bool caught = false;
        for (auto it = first_from(day, block.start);
             !caught && it != day.end() && it->start < block.end; ++it)
            caught = !it->client_id &&
                     prepared.matches(PreparedStretch(*it), local_moment(it->start, offset));
        if (caught) out.push_back({block.start, block.end});
    }
    return out;
}

int64_t secs_taken(std::span<const ActivitySample> day, std::span<const Range> ranges) {
    // A stretch reaches into a range only when it starts at most its own
    // length before the range, so each range looks back no further than the
    // day's longest stretch.
    int64_t longest = 0;
    for (const ActivitySample& s : day) longest = std::max(longest, s.end - s.start);
    int64_t secs = 0;
    for (const Range& range : ranges) {
        for (auto it = first_from(day, saturating_add(range.from, -longest));
             it != day.end() && it->start < range.to; ++it) {
            const int64_t from = std::max(it->start, range.from);
            const int64_t to = std::min(it->end, range.to);
            if (from < to) secs = saturating_add(secs, secs_between(from, to));
        }
    }
    return secs;
}

std::expected<void, std::string> assign_blocks(Store& store, std::span<const Range> ranges,
                                               int64_t client_id) {
    for (const Range& range : ranges) {
        auto assigned = store.assign_range(range.from, range.to, client_id, std::nullopt);
        if (!assigned) return std::unexpected(std::move(assigned.error()));
    }
    return {};
}

}  // namespace tidemark
