#include "rules/rule_edit.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {
namespace {

constexpr size_t kMaxConditions = 8;
constexpr size_t kMaxNameChars = 60;
constexpr size_t kMaxNoteChars = 500;
constexpr size_t kMaxActivityTypeChars = 60;
constexpr uint16_t kMinutesPerDay = 1440;

std::string trimmed_text(std::string_view text) { return std::string(trim_white(text)); }

bool longer_than(const std::optional<std::string>& text, size_t limit) {
    return text && count_code_points(trim_white(*text)) > limit;
}

// Trims every condition text in order; the first left empty refuses the list.
std::expected<std::vector<Cond>, std::string> collect_condition_texts(
    const std::vector<Cond>& conds, std::string_view plural) {
    if (conds.size() > kMaxConditions)
        return std::unexpected("Keep it to 8 " + std::string(plural) + ".");
    std::vector<Cond> out = conds;
    for (Cond& c : out) {
        c.text = trimmed_text(c.text);
        if (c.text.empty())
            return std::unexpected("Each of the " + std::string(plural) + " needs some text.");
    }
    return out;
}

bool time_window_ok(const Spec& spec) {
    if (!spec.from_min && !spec.to_min) return true;
    if (!spec.from_min || !spec.to_min) return false;
    return *spec.from_min < kMinutesPerDay && *spec.to_min <= kMinutesPerDay &&
           *spec.from_min != *spec.to_min;
}

// A trimmed optional text; empty becomes absent.
std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed_text(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

bool list_contains_text(const std::vector<Project>& projects, std::string_view id) {
    return std::ranges::any_of(projects, [&](const Project& p) { return p.id == id; });
}

// The rule list in precedence order and the place of the rule with `id` in it.
struct Located {
    std::vector<Rule> rules;
    size_t at = 0;
};

std::expected<Located, std::string> locate_rule(Store& store, int64_t id) {
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    auto it = std::ranges::find_if(*rules, [&](const Rule& r) { return r.id == id; });
    if (it == rules->end()) return std::unexpected(std::string(kRuleGone));
    const auto at = static_cast<size_t>(it - rules->begin());
    return Located{std::move(*rules), at};
}

}  // namespace

const Client* find_client_by_id(const std::vector<Client>& clients, int64_t id) {
    auto it = std::ranges::find_if(clients, [&](const Client& c) { return c.id == id; });
    return it == clients.end() ? nullptr : &*it;
}

std::expected<Rule, std::string> validate_rule(Store& store, const Rule& rule) {
    Rule out = rule;
    out.pattern = trimmed_text(rule.pattern);
    if (out.pattern.empty()) return std::unexpected("A rule needs some text to look for.");

    out.spec.name = trimmed_text(rule.spec.name);
    if (count_code_points(out.spec.name) > kMaxNameChars)
        return std::unexpected("Keep the rule's name under 60 characters.");

    auto extra = collect_condition_texts(rule.spec.extra, "extra conditions");
    if (!extra) return std::unexpected(std::move(extra.error()));
    out.spec.extra = std::move(*extra);
    auto except = collect_condition_texts(rule.spec.except, "exceptions");
    if (!except) return std::unexpected(std::move(except.error()));
    out.spec.except = std::move(*except);

    std::ranges::stable_sort(out.spec.days);
    out.spec.days.erase(std::unique(out.spec.days.begin(), out.spec.days.end()),
                        out.spec.days.end());
    if (!out.spec.days.empty() && out.spec.days.back() > 6)
        return std::unexpected("Days are Monday to Sunday.");

    if (!time_window_ok(rule.spec))
        return std::unexpected("Pick both a start and an end time, and make them different.");

    if (longer_than(rule.spec.note, kMaxNoteChars))
        return std::unexpected("Keep the note under " + std::to_string(kMaxNoteChars) +
                               " characters.");
    if (longer_than(rule.spec.activity_type, kMaxActivityTypeChars))
        return std::unexpected("Keep the kind of work under " +
                               std::to_string(kMaxActivityTypeChars) + " characters.");
    out.spec.note = trimmed_or_absent(rule.spec.note);
    out.spec.activity_type = trimmed_or_absent(rule.spec.activity_type);

    auto clients = store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    const Client* client = find_client_by_id(*clients, rule.client_id);
    if (!client) return std::unexpected(std::string(kClientNotListed));

    if (out.spec.project_id && out.spec.project_id->empty()) out.spec.project_id.reset();
    if (out.spec.project_id && !list_contains_text(client->projects, *out.spec.project_id))
        return std::unexpected("That job does not belong to that client.");
    return out;
}

RuleResult save_rule(Store& store, const Rule& rule) {
    auto cleaned = validate_rule(store, rule);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    if (cleaned->id != 0) {
        if (auto found = locate_rule(store, cleaned->id); !found)
            return std::unexpected(std::move(found.error()));
    }
    if (auto written = write_rule(store, *cleaned); !written)
        return std::unexpected(std::move(written.error()));
    return load_rules(store);
}

RuleResult enable_rule(Store& store, int64_t rule_id, bool on) {
    auto found = locate_rule(store, rule_id);
    if (!found) return std::unexpected(std::move(found.error()));
    Rule changed = found->rules[found->at];
    changed.spec.disabled = !on;
    if (auto written = write_rule(store, changed); !written)
        return std::unexpected(std::move(written.error()));
    return load_rules(store);
}

RuleResult move_rule(Store& store, int64_t rule_id, bool up) {
    auto found = locate_rule(store, rule_id);
    if (!found) return std::unexpected(std::move(found.error()));
    std::vector<Rule>& rules = found->rules;
    const size_t j = found->at;
    if ((up && j == 0) || (!up && j + 1 == rules.size())) return std::move(rules);
    std::swap(rules[j], rules[up ? j - 1 : j + 1]);

    auto renumbered = store.transaction([&]() -> DbResult<void> {
        const auto n = static_cast<int64_t>(rules.size());
        for (int64_t pos = 0; pos < n; ++pos) {
            Rule& r = rules[static_cast<size_t>(pos)];
            r.spec.order = n - pos;
            if (auto written = write_rule(store, r); !written)
                return std::unexpected(std::move(written.error()));
        }
        return {};
    });
    if (!renumbered) return std::unexpected(std::move(renumbered.error()));
    return load_rules(store);
}

std::expected<void, std::string> set_rule_client(Store& store, int64_t rule_id, int64_t client_id) {
    auto clients = store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    const Client* client = find_client_by_id(*clients, client_id);
    if (!client) return std::unexpected(std::string(kClientNotListed));
    return store.transaction([&]() -> DbResult<void> {
        auto rules = load_rules(store);
        if (!rules) return std::unexpected(std::move(rules.error()));
        auto it = std::ranges::find_if(*rules, [&](const Rule& r) { return r.id == rule_id; });
        if (it == rules->end() || !it->spec.project_id ||
            list_contains_text(client->projects, *it->spec.project_id)) {
            return update_rule_client(store, rule_id, client_id);
        }
        Rule moved = *it;
        moved.client_id = client_id;
        moved.spec.project_id.reset();
        auto written = write_rule(store, moved);
        if (!written) return std::unexpected(std::move(written.error()));
        return {};
    });
}

}  // namespace tidemark
