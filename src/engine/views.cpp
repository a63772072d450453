#include "engine/views.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "base/text.hpp"
#include "base/time.hpp"
#include "engine/engine.hpp"
#include "engine/name_totals.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {
namespace {

// [day_start, day_start + 86400), whatever daylight time does that day.
int64_t day_end(int64_t day_start) { return saturating_add(day_start, kSecondsPerDay); }

void sort_windows(std::vector<DetailWindow>& windows) {
    sort_records(windows, [](const DetailWindow& a, const DetailWindow& b) {
        if (a.secs != b.secs) return a.secs > b.secs;
        if (a.title != b.title) return byte_less(a.title, b.title);
        return byte_less(a.program, b.program);
    });
}

}  // namespace

DaySummary day_summary_of(int64_t day_start, std::span<const ActivitySample> samples) {
    DaySummary sum;
    sum.day_start = day_start;
    for (const ActivitySample& s : samples) {
        const int64_t secs = stretch_secs(s);
        sum.noted_secs = saturating_add(sum.noted_secs, secs);
        int64_t& side = s.client_id ? sum.assigned_secs : sum.unassigned_secs;
        side = saturating_add(side, secs);
        if (s.confirmed) sum.confirmed_secs = saturating_add(sum.confirmed_secs, secs);
    }
    return sum;
}

DayView day_view_of(int64_t day_start, int64_t offset, std::span<const ActivitySample> samples,
                    const RuleSet& rules) {
    const DaySummary sum = day_summary_of(day_start, samples);
    return DayView{
        .day_start = day_start,
        .noted_secs = sum.noted_secs,
        .assigned_secs = sum.assigned_secs,
        .unassigned_secs = sum.unassigned_secs,
        .confirmed_secs = sum.confirmed_secs,
        .blocks = group_blocks(samples, rules, offset),
        .totals = client_totals(samples),
        .away = away_periods(samples),
    };
}

BlockDetail block_detail_of(std::span<const ActivitySample> samples) {
    NameTotals programs, places;
    std::vector<DetailWindow> windows;
    std::map<std::pair<std::string_view, std::string_view>, size_t> window_index;
    BlockDetail detail;
    for (const ActivitySample& s : samples) {
        const int64_t secs = stretch_secs(s);
        if (s.path_or_url && !s.is_private && !s.path_or_url->starts_with("hint:")) {
            places.add(*s.path_or_url, secs);
        }
        const std::string_view program =
            s.is_private ? kPrivateProgram : std::string_view(s.program);
        const std::string_view title =
            s.is_private ? std::string_view() : std::string_view(s.title);
        programs.add(program, secs);
        if (!title.empty()) {
            auto [it, fresh] = window_index.try_emplace({program, title}, windows.size());
            if (fresh) windows.push_back({std::string(program), std::string(title), 0});
            windows[it->second].secs = saturating_add(windows[it->second].secs, secs);
        }
        if (!detail.timeline.empty()) {
            TimelineEntry& last = detail.timeline.back();
            if (last.program == program && last.title == title && last.end == s.start) {
                last.end = s.end;
                continue;
            }
        }
        detail.timeline.push_back({s.start, s.end, std::string(program), std::string(title)});
    }
    std::vector<NamedSeconds> program_totals = programs.take();
    sort_named_seconds(program_totals);
    for (NamedSeconds& p : program_totals) detail.programs.emplace_back(std::move(p.name), p.secs);
    sort_windows(windows);
    if (windows.size() > kDetailListMax) windows.resize(kDetailListMax);
    detail.windows = std::move(windows);
    std::vector<NamedSeconds> place_totals = places.take();
    sort_named_seconds(place_totals);
    for (size_t i = 0; i < place_totals.size() && i < kDetailListMax; ++i) {
        detail.places.push_back({std::move(place_totals[i].name), place_totals[i].secs});
    }
    return detail;
}

std::vector<RecycledBlock> recycle_bin_of(std::span<const DeletedSample> deleted) {
    std::vector<RecycledBlock> bin;
    for (Block& block : group_blocks_without_suggestions(deleted)) {
        RecycledBlock entry{block.start,
                            block.end,
                            block.noted_secs,
                            std::move(block.programs),
                            std::move(block.titles),
                            0};
        // Every deleted stretch that starts inside the block counts, also one
        // of a neighbouring block that overlaps it.
        auto it = std::lower_bound(deleted.begin(), deleted.end(), block.start,
                                   [](const DeletedSample& s, int64_t t) { return s.start < t; });
        bool any = false;
        for (; it != deleted.end() && it->start < block.end; ++it) {
            entry.deleted_at = any ? std::max(entry.deleted_at, it->deleted_at) : it->deleted_at;
            any = true;
        }
        bin.push_back(std::move(entry));
    }
    sort_records(bin, [](const RecycledBlock& a, const RecycledBlock& b) {
        if (a.deleted_at != b.deleted_at) return a.deleted_at > b.deleted_at;
        return a.start > b.start;
    });
    return bin;
}

std::optional<LastAway> last_away_of(std::span<const ActivitySample> samples,
                                     std::optional<int64_t> returned_at) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    spans.reserve(samples.size() + 1);
    for (const ActivitySample& s : samples) spans.emplace_back(s.start, s.end);
    if (returned_at) spans.emplace_back(*returned_at, *returned_at);
    const std::vector<AwayPeriod> away = away_gaps(std::move(spans));
    if (away.empty()) return std::nullopt;
    LastAway last{away.back(), std::nullopt};
    // The latest-ending stretch with a client that ended by the period's
    // start; of equal ends the later one in start order.
    const ActivitySample* before = nullptr;
    for (const ActivitySample& s : samples) {
        if (!s.client_id || s.end > last.period.start) continue;
        if (!before || s.end >= before->end) before = &s;
    }
    if (before) last.before_client_id = before->client_id;
    return last;
}

bool away_may_end_within(std::span<const std::pair<int64_t, int64_t>> near,
                         std::optional<int64_t> returned_at, int64_t from, int64_t to) {
    // A gap ends at `start` unless a stretch that sorts before it ended
    // within kAwaySecs of it (the latest end before `start` is at least that
    // stretch's end).
    const auto may_follow_gap = [&](int64_t start) {
        for (const auto& [s, e] : near) {
            if (s >= start) break;
            if (secs_between(e, start) < kAwaySecs) return false;
        }
        return true;
    };
    for (const auto& [s, e] : near) {
        if (s >= from && s <= to && may_follow_gap(s)) return true;
    }
    return returned_at && *returned_at >= from && *returned_at <= to &&
           may_follow_gap(*returned_at);
}

DbResult<DayView> compute_day_view(Store& store, int64_t day_start, int64_t offset) {
    auto samples = store.samples_between(day_start, day_end(day_start));
    if (!samples) return std::unexpected(std::move(samples.error()));
    auto rules = prepared_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    return day_view_of(day_start, offset, *samples, **rules);
}

DbResult<WeekView> compute_week_view(Store& store, int64_t week_start) {
    // The week shows each day's sums and totals only, so its days are not
    // grouped into blocks (nor matched against the rules).
    WeekView week;
    week.week_start = week_start;
    std::map<int64_t, int64_t> totals;
    for (int64_t k = 0; k < 7; ++k) {
        const int64_t day_start = saturating_add(week_start, k * kSecondsPerDay);
        auto samples = store.samples_between(day_start, day_end(day_start));
        if (!samples) return std::unexpected(std::move(samples.error()));
        const DaySummary day = day_summary_of(day_start, *samples);
        week.noted_secs = saturating_add(week.noted_secs, day.noted_secs);
        week.assigned_secs = saturating_add(week.assigned_secs, day.assigned_secs);
        week.unassigned_secs = saturating_add(week.unassigned_secs, day.unassigned_secs);
        week.confirmed_secs = saturating_add(week.confirmed_secs, day.confirmed_secs);
        week.days.push_back(day);
        for (const ClientTotal& t : client_totals(*samples)) {
            totals[t.client_id] = saturating_add(totals[t.client_id], t.secs);
        }
    }
    for (auto [client, secs] : totals) week.totals.push_back({client, secs});
    sort_records(week.totals, [](const ClientTotal& a, const ClientTotal& b) {
        if (a.secs != b.secs) return a.secs > b.secs;
        return a.client_id < b.client_id;
    });
    return week;
}

DbResult<BlockDetail> compute_block_detail(Store& store, int64_t from, int64_t to) {
    auto samples = store.samples_between(from, to);
    if (!samples) return std::unexpected(std::move(samples.error()));
    return block_detail_of(*samples);
}

DbResult<std::vector<RecycledBlock>> compute_recycle_bin(Store& store) {
    auto deleted = store.deleted_samples();
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return recycle_bin_of(*deleted);
}

bool search_too_short(std::string_view query) {
    return count_code_points(trim_white(query)) < kShortestSearch;
}

DbResult<std::vector<SearchHit>> search_activity(Store& store, std::string_view query) {
    if (search_too_short(query)) return std::vector<SearchHit>{};
    return store.search_samples(query, kSearchLimit);
}

DbResult<std::optional<LastAway>> last_away_today(Store& store,
                                                  const std::optional<OpenStretchMark>& open,
                                                  int64_t gap_secs, int64_t now, int64_t offset) {
    const int64_t day_start = local_day_start(now, offset);
    auto samples = store.samples_between(day_start, day_end(day_start));
    if (!samples) return std::unexpected(std::move(samples.error()));
    std::optional<int64_t> returned_at;
    if (open && secs_between(open->last_seen, now) <= gap_secs && open->start >= day_start &&
        !open->is_private) {
        returned_at = open->start;
    }
    return last_away_of(*samples, returned_at);
}

EngineResult<DayView> Engine::day_view(int64_t day_start, int64_t offset) {
    std::lock_guard lock(mutex_);
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<WeekView> Engine::week_view(int64_t week_start) {
    std::lock_guard lock(mutex_);
    return compute_week_view(state_.store, week_start);
}

EngineResult<BlockDetail> Engine::block_detail(int64_t from, int64_t to) {
    std::lock_guard lock(mutex_);
    return compute_block_detail(state_.store, from, to);
}

EngineResult<std::vector<RecycledBlock>> Engine::recycle_bin() {
    std::lock_guard lock(mutex_);
    return compute_recycle_bin(state_.store);
}

EngineResult<std::vector<SearchHit>> Engine::search(std::string_view query) {
    if (search_too_short(query)) return std::vector<SearchHit>{};
    std::lock_guard lock(mutex_);
    return search_activity(state_.store, query);
}

}  // namespace tidemark
