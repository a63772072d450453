#include "rules/rule_rows.hpp"

#include <string>

#include "base/text.hpp"
#include "rules/rule_json.hpp"
#include "store/orders.hpp"

namespace tidemark {
namespace {

// A row as stored, before its kind and spec texts are read.
struct RuleRow {
    int64_t id = 0;
    std::string kind;
    std::string pattern;
    int64_t client_id = 0;
    int64_t hits = 0;
    std::optional<std::string> spec;
};

DbResult<RuleRow> read_rule_row(const Statement& row) {
    FirstError take;
    RuleRow r;
    r.id = take(row.integer(0));
    r.kind = take(row.text(1));
    r.pattern = take(row.text(2));
    r.client_id = take(row.integer(3));
    r.hits = take(row.integer(4));
    r.spec = take(row.opt_text(5));
    return take.result(std::move(r));
}

// A blank or unreadable spec text means the default settings.
Spec spec_of(const std::optional<std::string>& text) {
    if (!text || trim_white(*text).empty()) return Spec{};
    auto spec = read_spec_json(*text);
    return spec ? std::move(*spec) : Spec{};
}

}  // namespace

DbResult<std::vector<Rule>> load_rules(Store& store) {
    auto rows = store.db().select_rows(
        "SELECT id,kind,pattern,client_id,hits,spec FROM rule ORDER BY id", read_rule_row);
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

DbResult<void> learn_rule(Store& store, RuleKind kind, std::string_view pattern,
                          int64_t client_id) {
    return store.transaction([&]() -> DbResult<void> {
        auto rules = load_rules(store);
        if (!rules) return std::unexpected(std::move(rules.error()));
        if (auto found = find_rule_by_kind_and_pattern(*rules, kind, pattern)) {
            return store.db().execute("UPDATE rule SET client_id=?2, hits=hits+1 WHERE id=?1",
                                      found->id, client_id);
        }
        return store.db().execute(
            "INSERT INTO rule (kind,pattern,client_id,hits) VALUES (?1,?2,?3,1)",
            kind_db_name(kind), pattern, client_id);
    });
}

DbResult<int64_t> write_rule(Store& store, const Rule& rule) {
    const std::string spec = spec_to_json(rule.spec);
    if (rule.id != 0) {
        auto updated = store.db().execute(
            "UPDATE rule SET kind=?2, pattern=?3, client_id=?4, spec=?5 WHERE id=?1", rule.id,
            kind_db_name(rule.kind), rule.pattern, rule.client_id, spec);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return rule.id;
    }
    auto inserted = store.db().execute(
        "INSERT INTO rule (kind,pattern,client_id,hits,spec) VALUES (?1,?2,?3,0,?4)",
        kind_db_name(rule.kind), rule.pattern, rule.client_id, spec);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    return store.db().last_insert_rowid();
}

DbResult<void> update_rule_client(Store& store, int64_t rule_id, int64_t client_id) {
    return store.db().execute("UPDATE rule SET client_id=?2 WHERE id=?1", rule_id, client_id);
}

DbResult<void> delete_rule_row(Store& store, int64_t rule_id) {
    return store.db().execute("DELETE FROM rule WHERE id=?1", rule_id);
}

}  // namespace tidemark
