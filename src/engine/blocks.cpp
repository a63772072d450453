#include "engine/blocks.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/time.hpp"
#include "engine/name_totals.hpp"

namespace tidemark {
namespace {

bool within(int64_t later, int64_t earlier, int64_t limit) {
    return secs_between(earlier, later) <= limit;
}

MatchStretch match_stretch(const ActivitySample& s) {
    std::optional<std::string_view> place;
    if (s.path_or_url) place = *s.path_or_url;
    return MatchStretch{s.program, s.title, place, s.start, s.is_private};
}

// The suggestion of every stretch: none for one with a client.
template <typename S>
std::vector<RuleMatch> suggestions_of(std::span<const S> samples, const RuleSet* rules,
                                      int64_t offset) {
    std::vector<RuleMatch> out(samples.size());
    if (!rules) return out;
    // One prepared stretch for all, so its texts are not allocated afresh each time.
    PreparedStretch prepared{MatchStretch{}};
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].client_id) continue;
        prepared.assign(match_stretch(samples[i]));
        out[i] = rules->best(prepared, offset);
    }
    return out;
}

// Every stretch gets the seconds of the whole run of one program it is part of.
template <typename S>
std::vector<int64_t> run_seconds(std::span<const S> samples) {
    std::vector<int64_t> out(samples.size());
    size_t begin = 0;
    while (begin < samples.size()) {
        size_t end = begin + 1;
        int64_t total = stretch_secs(samples[begin]);
        while (end < samples.size() && samples[end].program == samples[begin].program &&
               within(samples[end].start, samples[end - 1].end, kBlockGapSecs)) {
            total = saturating_add(total, stretch_secs(samples[end]));
            ++end;
        }
        for (size_t i = begin; i < end; ++i) out[i] = total;
        begin = end;
    }
    return out;
}

std::optional<int64_t> suggested_client(const RuleMatch& m) {
    if (m.kind == RuleMatch::Kind::None) return std::nullopt;
    return m.client_id;
}

// The half-open index ranges of the groups, in order.
template <typename S>
std::vector<std::pair<size_t, size_t>> group_ranges(std::span<const S> samples,
                                                    std::span<const RuleMatch> matches) {
    const std::vector<int64_t> runs = run_seconds(samples);
    std::vector<std::pair<size_t, size_t>> groups;
    std::optional<int64_t> group_suggestion;
    std::optional<std::string_view> anchor;
    for (size_t i = 0; i < samples.size(); ++i) {
        const S& s = samples[i];
        const std::optional<int64_t> suggestion = suggested_client(matches[i]);
        const bool long_run = runs[i] >= kSwitchRunSecs;
        bool joins = false;
        if (!groups.empty()) {
            const S& p = samples[i - 1];
            const bool is_switch = !s.client_id && !suggestion && long_run && !group_suggestion &&
                                   anchor && s.program != *anchor && s.program != p.program;
            joins = within(s.start, p.end, kBlockGapSecs) && s.client_id == p.client_id &&
                    s.project_id == p.project_id && s.confirmed == p.confirmed &&
                    !(group_suggestion && suggestion && *group_suggestion != *suggestion) &&
                    !is_switch;
        }
        if (joins) {
            groups.back().second = i + 1;
            if (!group_suggestion) group_suggestion = suggestion;
            if (!anchor && long_run) anchor = s.program;
        } else {
            groups.emplace_back(i, i + 1);
            group_suggestion = suggestion;
            anchor = long_run ? std::optional<std::string_view>(s.program) : std::nullopt;
        }
    }
    return groups;
}

struct MatchSecs {
    RuleMatch match;
    int64_t secs = 0;
};

// The winning source among `totals`: the client with the most seconds (ties:
// lower id), then its source with the most seconds (ties: a hint, then the
// lower rule id).
std::optional<RuleMatch> winning_match(const std::vector<MatchSecs>& totals) {
    std::vector<ClientTotal> clients;
    for (const MatchSecs& m : totals) {
        auto it = std::find_if(clients.begin(), clients.end(), [&](const ClientTotal& c) {
            return c.client_id == m.match.client_id;
        });
        if (it == clients.end()) {
            clients.push_back({m.match.client_id, m.secs});
        } else {
            it->secs = saturating_add(it->secs, m.secs);
        }
    }
    if (clients.empty()) return std::nullopt;
    const ClientTotal* client = &clients.front();
    for (const ClientTotal& c : clients) {
        if (c.secs > client->secs || (c.secs == client->secs && c.client_id < client->client_id)) {
            client = &c;
        }
    }
    const MatchSecs* best = nullptr;
    for (const MatchSecs& m : totals) {
        if (m.match.client_id != client->client_id) continue;
        if (!best || m.secs > best->secs) {
            best = &m;
        } else if (m.secs == best->secs) {
            const bool hint = m.match.kind == RuleMatch::Kind::Hint;
            const bool best_hint = best->match.kind == RuleMatch::Kind::Hint;
            if ((hint && !best_hint) ||
                (!hint && !best_hint && m.match.rule_id < best->match.rule_id)) {
                best = &m;
            }
        }
    }
    return best->match;
}

// Takes `text` into `slot` while the slot is empty; a text of zero
// characters counts as absent.
void take_first(std::optional<std::string>& slot, const std::optional<std::string>& text) {
    if (!slot && text && !text->empty()) slot = text;
}

// The room a day's blocks reuse for their program and title totals, which
// are left empty after each block.
struct BlockScratch {
    NameTotals programs, titles;
};

// One block from a group whose suggestions are already known; with `edges`
// only its times, client, job, confirmation and noted seconds.
template <typename S>
Block build_block_from(std::span<const S> group, std::span<const RuleMatch> matches,
                       const RuleSet* rules, BlockScratch& scratch, bool edges = false) {
    Block block;
    const S& first = group.front();
    block.start = first.start;
    block.end = group.back().end;
    block.client_id = first.client_id;
    block.project_id = first.project_id;
    block.confirmed = first.confirmed;
    if (edges) {
        for (const S& s : group) {
            block.noted_secs = saturating_add(block.noted_secs, stretch_secs(s));
        }
        return block;
    }
    NameTotals& programs = scratch.programs;
    NameTotals& titles = scratch.titles;
    std::vector<MatchSecs> match_totals;
    for (size_t i = 0; i < group.size(); ++i) {
        const S& s = group[i];
        const int64_t secs = stretch_secs(s);
        block.noted_secs = saturating_add(block.noted_secs, secs);
        take_first(block.note, s.note);
        take_first(block.activity_type, s.activity_type);
        if (s.is_private) {
            block.private_secs = saturating_add(block.private_secs, secs);
            continue;
        }
        programs.add(s.program, secs);
        if (!s.title.empty()) titles.add(s.title, secs);
        if (s.client_id || matches[i].kind == RuleMatch::Kind::None) continue;
        auto it = std::find_if(match_totals.begin(), match_totals.end(),
                               [&](const MatchSecs& m) { return m.match == matches[i]; });
        if (it == match_totals.end()) {
            match_totals.push_back({matches[i], secs});
        } else {
            it->secs = saturating_add(it->secs, secs);
        }
    }

    if (auto win = winning_match(match_totals)) {
        block.suggested_client_id = win->client_id;
        if (win->kind == RuleMatch::Kind::Hint) {
            block.suggested_because = std::string(kHintReason);
        } else {
            block.suggested_rule_id = win->rule_id;
            for (const Rule& rule : rules->rules()) {
                if (rule.id == win->rule_id) {
                    block.suggested_because = rule_label(rule);
                    break;
                }
            }
        }
    }
    block.programs = programs.top(5);
    block.titles = titles.top(3);
    return block;
}

template <typename S>
std::vector<Block> group_and_build(std::span<const S> samples, const RuleSet* rules, int64_t offset,
                                   bool edges = false) {
    const std::vector<RuleMatch> matches = suggestions_of(samples, rules, offset);
    const auto ranges = group_ranges(samples, std::span<const RuleMatch>(matches));
    std::vector<Block> blocks;
    blocks.reserve(ranges.size());
    BlockScratch scratch;
    for (auto [begin, end] : ranges) {
        blocks.push_back(
            build_block_from(samples.subspan(begin, end - begin),
                             std::span<const RuleMatch>(matches).subspan(begin, end - begin), rules,
                             scratch, edges));
    }
    return blocks;
}

}  // namespace

std::vector<Block> group_blocks(std::span<const ActivitySample> samples, const RuleSet& rules,
                                int64_t offset) {
    return group_and_build(samples, &rules, offset);
}

std::vector<Block> group_block_edges(std::span<const ActivitySample> samples, const RuleSet& rules,
                                     int64_t offset) {
    return group_and_build(samples, &rules, offset, true);
}

std::vector<Block> group_blocks_without_suggestions(std::span<const DeletedSample> samples) {
    return group_and_build(samples, nullptr, 0);
}

Block build_block(std::span<const ActivitySample> group, const RuleSet& rules, int64_t offset) {
    const std::vector<RuleMatch> matches = suggestions_of(group, &rules, offset);
    BlockScratch scratch;
    return build_block_from(group, std::span<const RuleMatch>(matches), &rules, scratch);
}

std::vector<ClientTotal> client_totals(std::span<const ActivitySample> samples) {
    std::vector<ClientTotal> totals;
    for (const ActivitySample& s : samples) {
        if (!s.client_id) continue;
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const ClientTotal& t) { return t.client_id == *s.client_id; });
        if (it == totals.end()) {
            totals.push_back({*s.client_id, stretch_secs(s)});
        } else {
            it->secs = saturating_add(it->secs, stretch_secs(s));
        }
    }
    sort_records(totals, [](const ClientTotal& a, const ClientTotal& b) {
        return a.client_id < b.client_id;
    });
    return totals;
}

std::vector<AwayPeriod> away_periods(std::span<const ActivitySample> samples) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    spans.reserve(samples.size());
    for (const ActivitySample& s : samples) spans.emplace_back(s.start, s.end);
    return away_gaps(std::move(spans));
}

std::vector<AwayPeriod> away_gaps(std::vector<std::pair<int64_t, int64_t>> spans) {
    std::vector<AwayPeriod> away;
    if (spans.size() < 2) return away;
    sort_spans(spans);
    int64_t latest = spans.front().second;
    for (size_t i = 1; i < spans.size(); ++i) {
        const auto [start, end] = spans[i];
        if (secs_between(latest, start) >= kAwaySecs) away.push_back({latest, start});
        latest = std::max(latest, end);
    }
    return away;
}

}  // namespace tidemark
