#include "rules/history.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/text.hpp"
#include "base/time.hpp"
#include "rules/learning.hpp"
#include "rules/matching.hpp"
#include "rules/patterns.hpp"
#include "rules/rule_edit.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {
namespace {

constexpr int64_t kMinDays = 2;
constexpr int64_t kMinSecs = 600;
constexpr int64_t kMaxPastDays = 14;

struct ClientTally {
    int64_t secs = 0;
    std::set<int64_t> days;
};

// (kind, pattern) -> client id -> tally.
using PatternTally = std::map<std::pair<RuleKind, std::string>, std::map<int64_t, ClientTally>>;

void add_to(PatternTally& tally, RuleKind kind, std::string pattern, int64_t client, int64_t secs,
            int64_t day) {
    ClientTally& t = tally[{kind, std::move(pattern)}][client];
    t.secs = saturating_add(t.secs, secs);
    t.days.insert(day);
}

}  // namespace

std::optional<std::string> check_past_days(int64_t days) {
    if (days < 1 || days > kMaxPastDays) return "Pick between 1 and 14 days.";
    return std::nullopt;
}

std::expected<std::vector<RuleSuggestion>, std::string> suggest_rules_from_history(Store& store,
                                                                                   int64_t today,
                                                                                   int64_t offset,
                                                                                   int64_t days) {
    auto rules = load_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    auto clients = store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    const int64_t from = saturating_add(
        saturating_add(today, -saturating_mul(days, kSecondsPerDay)), kSecondsPerDay);
    auto window = store.samples_between(from, saturating_add(today, kSecondsPerDay));
    if (!window) return std::unexpected(std::move(window.error()));

    PatternTally tally;
    for (const ActivitySample& s : *window) {
        if (!s.client_id || s.is_private) continue;
        const int64_t secs = s.end - s.start;
        const int64_t day = floor_div(s.start - today, kSecondsPerDay);
        for (std::string& word : title_keywords(s.title))
            add_to(tally, RuleKind::TitleKeyword, std::move(word), *s.client_id, secs, day);
        if (s.path_or_url && !is_hint_place(*s.path_or_url)) {
            if (auto site = site_key(*s.path_or_url))
                add_to(tally, RuleKind::Location, std::move(*site), *s.client_id, secs, day);
        }
    }

    // The stretches a suggestion may still catch, lower-cased once.
    std::vector<std::pair<PreparedStretch, const ActivitySample*>> open;
    for (const ActivitySample& s : *window) {
        if (!s.client_id && !s.confirmed && !s.is_private)
            open.emplace_back(PreparedStretch(s), &s);
    }

    std::vector<RuleSuggestion> out;
    for (auto& [key, by_client] : tally) {
        const auto& [kind, pattern] = key;
        const bool covered = std::ranges::any_of(*rules, [&](const Rule& r) {
            return r.kind == kind && ascii_iequal(r.pattern, pattern);
        });
        if (covered) continue;
        int64_t total = 0;
        const std::pair<const int64_t, ClientTally>* best = nullptr;
        for (const auto& entry : by_client) {
            total = saturating_add(total, entry.second.secs);
            // Ascending ids: a later client wins only with strictly more seconds.
            if (!best || entry.second.secs > best->second.secs) best = &entry;
        }
        const Client* client = find_client_by_id(*clients, best->first);
        const ClientTally& won = best->second;
        if (!client || static_cast<int64_t>(won.days.size()) < kMinDays || won.secs < kMinSecs ||
            saturating_mul(won.secs, 100) < saturating_mul(total, 85)) {
            continue;
        }
        const PreparedRule rule(plain_rule(kind, pattern, client->id));
        int64_t unassigned = 0;
        for (const auto& [prepared, sample] : open) {
            if (rule.matches(prepared, local_moment(sample->start, offset)))
                unassigned = saturating_add(unassigned, sample->end - sample->start);
        }
        out.push_back({std::string(kind_db_name(kind)), pattern, client->id, client->name, won.secs,
                       won.days.size(), unassigned});
    }
    std::ranges::stable_sort(out, [](const RuleSuggestion& a, const RuleSuggestion& b) {
        return std::tie(b.secs, a.pattern) < std::tie(a.secs, b.pattern);
    });
    if (out.size() > kMaxRuleSuggestions) out.resize(kMaxRuleSuggestions);
    return out;
}

std::expected<ApplyPastResult, std::string> apply_rules_to_past(
    Store& store, int64_t today, int64_t days, bool dry_run, const DaySuggestionsFn& accept_day) {
    if (auto refused = check_past_days(days)) return std::unexpected(std::move(*refused));
    ApplyPastResult result{0, 0, !dry_run};
    for (int64_t i = 0; i < days; ++i) {
        const int64_t day = today - i * kSecondsPerDay;
        auto secs = store.transaction(
            [&]() -> std::expected<int64_t, std::string> { return accept_day(day, dry_run); });
        if (!secs) return std::unexpected(std::move(secs.error()));
        result.secs = saturating_add(result.secs, *secs);
        if (*secs > 0) ++result.days;
    }
    return result;
}

}  // namespace tidemark
