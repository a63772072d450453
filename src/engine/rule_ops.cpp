// The Engine's rule operations: each holds the lock for its whole body over
// the rule functions of src/rules.
#include "base/time.hpp"
#include "engine/blocks.hpp"
#include "engine/editing.hpp"
#include "engine/engine.hpp"
#include "engine/views.hpp"
#include "rules/matching.hpp"
#include "rules/rule_edit.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {

EngineResult<std::vector<Rule>> Engine::list_rules() {
    std::lock_guard lock(mutex_);
    return load_rules(state_.store);
}

EngineResult<std::vector<Rule>> Engine::save_rule(const Rule& rule) {
    std::lock_guard lock(mutex_);
    return tidemark::save_rule(state_.store, rule);
}

EngineResult<std::vector<Rule>> Engine::enable_rule(int64_t rule_id, bool on) {
    std::lock_guard lock(mutex_);
    return tidemark::enable_rule(state_.store, rule_id, on);
}

EngineResult<std::vector<Rule>> Engine::move_rule(int64_t rule_id, bool up) {
    std::lock_guard lock(mutex_);
    return tidemark::move_rule(state_.store, rule_id, up);
}

EngineResult<void> Engine::delete_rule(int64_t rule_id) {
    std::lock_guard lock(mutex_);
    return delete_rule_row(state_.store, rule_id);
}

EngineResult<void> Engine::set_rule_client(int64_t rule_id, int64_t client_id) {
    std::lock_guard lock(mutex_);
    return tidemark::set_rule_client(state_.store, rule_id, client_id);
}

EngineResult<RulePreview> Engine::preview_rule(const Rule& rule, int64_t day_start,
                                               int64_t offset) {
    std::lock_guard lock(mutex_);
    return tidemark::preview_rule(state_.store, rule, day_start, offset);
}

namespace {

// The blocks of `day` that accepting the plain `rule` gives its client, with
// the day grouped under `rules`, which hold `rule` as learnt.
std::vector<Range> blocks_taken(const Rule& rule, const RuleSet& rules,
                                std::span<const ActivitySample> day, int64_t offset) {
    std::vector<BlockSpan> spans;
    for (const Block& b : group_block_edges(day, rules, offset))
        spans.push_back({b.start, b.end, b.client_id.has_value(), b.confirmed});
    return caught_blocks(rule, day, spans, offset);
}

}  // namespace

EngineResult<std::vector<RuleProposal>> Engine::propose_rules(int64_t day_start, int64_t offset,
                                                              const std::vector<Range>& ranges,
                                                              int64_t client_id) {
    std::lock_guard lock(mutex_);
    Store& store = state_.store;
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    auto day = store.samples_between(day_start, saturating_add(day_start, kSecondsPerDay));
    if (!day) return std::unexpected(std::move(day.error()));
    // Measured as accept_rule will take it: the day grouped with the rule
    // learnt, its caught blocks whole.
    return tidemark::propose_rules(store, ranges, *rules, client_id, [&](const Rule& plain) {
        const RuleSet learnt(rules_after_learning(*rules, plain));
        return secs_taken(*day, blocks_taken(plain, learnt, *day, offset));
    });
}

EngineResult<DayView> Engine::accept_rule(int64_t day_start, int64_t offset, std::string_view kind,
                                          std::string_view pattern, int64_t client_id) {
    auto rule = parse_accepted_rule(kind, pattern, client_id);
    if (!rule) return std::unexpected(std::move(rule.error()));
    std::lock_guard lock(mutex_);
    Store& store = state_.store;
    if (auto learnt = learn_rule(store, rule->kind, rule->pattern, client_id); !learnt)
        return std::unexpected(std::move(learnt.error()));
    auto day = store.samples_between(day_start, saturating_add(day_start, kSecondsPerDay));
    if (!day) return std::unexpected(std::move(day.error()));
    auto rules = prepared_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    const std::vector<Range> taken = blocks_taken(*rule, **rules, *day, offset);
    if (auto assigned = assign_blocks(store, taken, client_id); !assigned)
        return std::unexpected(std::move(assigned.error()));
    return compute_day_view(store, day_start, offset);
}

EngineResult<std::vector<RuleSuggestion>> Engine::suggest_rules_from_history(int64_t today,
                                                                             int64_t offset,
                                                                             int64_t days) {
    std::lock_guard lock(mutex_);
    return tidemark::suggest_rules_from_history(state_.store, today, offset, days);
}

EngineResult<ApplyPastResult> Engine::apply_rules_to_past(int64_t today, int64_t offset,
                                                          int64_t days, bool dry_run) {
    if (auto refused = check_past_days(days)) return std::unexpected(std::move(*refused));
    std::lock_guard lock(mutex_);
    Store& store = state_.store;
    return tidemark::apply_rules_to_past(store, today, days, dry_run, [&](int64_t day, bool dry) {
        return accept_day_suggestions(store, day, offset, std::nullopt, dry);
    });
}

EngineResult<std::string> Engine::export_rules() {
    std::lock_guard lock(mutex_);
    return tidemark::export_rules(state_.store);
}

EngineResult<ImportResult> Engine::import_rules(std::string_view text) {
    std::lock_guard lock(mutex_);
    return tidemark::import_rules(state_.store, text);
}

}  // namespace tidemark
