#include "rules/rule_rows.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"
#include "rules/rule_json.hpp"
#include "store/orders.hpp"
#include "store/rule_rows.hpp"

namespace tidemark {
namespace {

// A blank or unreadable spec text means the default settings.
Spec spec_of(const std::optional<std::string>& text) {
    if (!text || trim_white(*text).empty()) return Spec{};
    auto spec = read_spec_json(*text);
    return spec ? std::move(*spec) : Spec{};
}

}  // namespace

DbResult<std::vector<Rule>> load_rules(Store& store) {
    auto rows = rule_rows(store);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<Rule> rules;
    rules.reserve(rows->size());
    for (RuleRow& row : *rows) {
        auto kind = kind_from_db_name(row.kind);
        if (!kind) continue;
        rules.push_back(Rule{row.id, *kind, std::move(row.pattern), row.client_id, row.hits,
                             spec_of(row.spec)});
    }
    // Rows came by id, so equal orders stay id ascending.
    sort_records(rules, [](const Rule& a, const Rule& b) { return a.spec.order > b.spec.order; });
    return rules;
}

DbResult<std::shared_ptr<const RuleSet>> prepared_rules(Store& store) {
    if (auto kept = store.rule_cache()) return std::static_pointer_cast<const RuleSet>(kept);
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    auto prepared = std::make_shared<const RuleSet>(std::move(*rules));
    store.keep_rule_cache(prepared);
    return prepared;
}

std::optional<Rule> find_rule_by_kind_and_pattern(const std::vector<Rule>& rules, RuleKind kind,
                                                  std::string_view pattern) {
    for (const Rule& rule : rules) {
        if (rule.kind == kind && is_plain(rule) && ascii_iequal(rule.pattern, pattern)) return rule;
    }
    return std::nullopt;
}

std::vector<Rule> rules_after_learning(std::vector<Rule> rules, const Rule& learnt) {
    if (auto found = find_rule_by_kind_and_pattern(rules, learnt.kind, learnt.pattern)) {
        for (Rule& rule : rules) {
            if (rule.id != found->id) continue;
            rule.client_id = learnt.client_id;
            ++rule.hits;
        }
        return rules;
    }
    // A new row takes an id above every other, so it comes after every rule
    // of order 0 or more.
    Rule added = learnt;
    added.hits = 1;
    added.spec = Spec{};
    for (const Rule& rule : rules) added.id = std::max(added.id, rule.id);
    ++added.id;
    const auto at = std::ranges::find_if(rules, [](const Rule& r) { return r.spec.order < 0; });
    rules.insert(at, std::move(added));
    return rules;
}

DbResult<void> learn_rule(Store& store, RuleKind kind, std::string_view pattern,
                          int64_t client_id) {
    return store.transaction([&]() -> DbResult<void> {
        auto rules = load_rules(store);
        if (!rules) return std::unexpected(std::move(rules.error()));
        if (auto found = find_rule_by_kind_and_pattern(*rules, kind, pattern)) {
            return add_rule_hit(store, found->id, client_id);
        }
        return insert_learnt_rule(store, kind_db_name(kind), pattern, client_id);
    });
}

DbResult<int64_t> write_rule(Store& store, const Rule& rule) {
    const std::string spec = spec_to_json(rule.spec);
    if (rule.id != 0) {
        auto updated = update_rule_row(store, rule.id, kind_db_name(rule.kind), rule.pattern,
                                       rule.client_id, spec);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return rule.id;
    }
    return insert_rule_row(store, kind_db_name(rule.kind), rule.pattern, rule.client_id, spec);
}

}  // namespace tidemark
