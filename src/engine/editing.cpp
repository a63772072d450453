#include "engine/editing.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/text.hpp"
#include "base/time.hpp"
#include "engine/engine.hpp"
#include "rules/rule_rows.hpp"
#include "store/range_edits.hpp"

namespace tidemark {

namespace {

std::unexpected<std::string> refuse(std::string_view sentence) {
    return std::unexpected(std::string(sentence));
}

std::string keep_under(std::string_view what, size_t limit) {
    return "Keep the " + std::string(what) + " under " + std::to_string(limit) + " characters.";
}

// A rule's text as accepting writes it: only when there and not blank.
std::optional<std::string> carried_text(const std::optional<std::string>& text) {
    if (!text || trim_white(*text).empty()) return std::nullopt;
    return text;
}

// Forgets the activity not yet written that starts in `range` (all of it
// without one): failed writes waiting for a retry are dropped, and an open
// stretch whose unwritten part starts there goes on from `now`, so that
// nothing from before a deletion is written back after it.
void forget_unwritten(EngineState& state, std::optional<Range> range, int64_t now) {
    auto deleted = [&](int64_t start) {
        return !range || (start >= range->from && start < range->to);
    };
    std::erase_if(state.unwritten, [&](const FinishedSession& s) { return deleted(s.start); });
    std::optional<OpenSession>& open = state.tracker.open;
    if (open && deleted(open->start)) {
        open->start = std::max(open->start, now);
        open->opened_at = open->start;
    }
}

// The rows that cross an edge of the blocks being taken, read in one pass, so
// that a block edge no row crosses costs no cut (each cut looks at every row
// of the table). Kept up to date as cuts are made.
class EdgeCuts {
  public:
    static DbResult<EdgeCuts> read(Store& store, std::span<const SuggestionTake> takes) {
        EdgeCuts cuts;
        if (takes.empty()) return cuts;
        int64_t low = takes.front().from, high = low;
        for (const SuggestionTake& take : takes) {
            low = std::min({low, take.from, take.to});
            high = std::max({high, take.from, take.to});
        }
        auto spans = rows_overlapping(store, low, high);
        if (!spans) return std::unexpected(std::move(spans.error()));
        cuts.spans_ = std::move(*spans);
        return cuts;
    }

    // Cuts the rows that have t strictly inside them, when there are any.
    DbResult<void> cut_at(Store& store, int64_t t) {
        auto crosses = [t](const auto& span) { return span.first < t && t < span.second; };
        if (std::ranges::none_of(spans_, crosses)) return {};
        if (auto cut = store.split_sample_at(t); !cut) return cut;
        const size_t count = spans_.size();
        for (size_t i = 0; i < count; ++i) {
            if (!crosses(spans_[i])) continue;
            spans_.emplace_back(t, spans_[i].second);
            spans_[i].second = t;
        }
        return {};
    }

  private:
    std::vector<std::pair<int64_t, int64_t>> spans_;
};

}  // namespace

std::expected<int64_t, std::string> day_end_of(int64_t day_start) {
    int64_t end = 0;
    if (!checked_add(day_start, kSecondsPerDay, end)) return refuse(kDayOutOfRange);
    return end;
}

bool range_in_day(const Range& range, int64_t day_start, int64_t day_end) {
    return range.from < range.to && range.from >= day_start && range.to <= day_end;
}

std::optional<std::string> check_note_texts(std::string_view note, std::string_view activity_type) {
    if (count_code_points(trim_white(note)) > kNoteMaxChars) {
        return keep_under("note", kNoteMaxChars);
    }
    if (count_code_points(trim_white(activity_type)) > kActivityTypeMaxChars) {
        return keep_under("kind of work", kActivityTypeMaxChars);
    }
    return std::nullopt;
}

std::optional<std::string> check_added_time(int64_t day_start, int64_t from, int64_t to,
                                            int64_t now, std::string_view note,
                                            std::string_view activity_type) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return day_end.error();
    if (from < day_start || to > *day_end) return std::string(kNotInDay);
    // Clamped, so that a reversed range far apart cannot wrap round.
    const int64_t length = secs_between(from, to);
    if (length < kShortestAddedSecs) return std::string("Add at least a minute");
    if (length > kLongestAddedSecs) {
        return std::string("That is longer than a working day: add it in parts");
    }
    if (to > now) return std::string("That time has not happened yet");
    return check_note_texts(note, activity_type);
}

SuggestionPlan plan_suggestions(std::span<const Block> blocks, const std::vector<Rule>& rules,
                                std::optional<int64_t> client_id) {
    std::unordered_map<int64_t, const Rule*> by_id;
    for (const Rule& rule : rules) by_id.try_emplace(rule.id, &rule);
    SuggestionPlan plan;
    for (const Block& block : blocks) {
        if (block.client_id || block.confirmed || !block.suggested_client_id) continue;
        if (client_id && *block.suggested_client_id != *client_id) continue;
        plan.secs = saturating_add(plan.secs, secs_between(block.private_secs, block.noted_secs));
        SuggestionTake take{block.start, block.end, *block.suggested_client_id, {}, {}, {}};
        if (block.suggested_rule_id) {
            if (auto found = by_id.find(*block.suggested_rule_id); found != by_id.end()) {
                const Spec& spec = found->second->spec;
                take.project_id = spec.project_id;
                take.note = carried_text(spec.note);
                take.activity_type = carried_text(spec.activity_type);
            }
        }
        plan.takes.push_back(std::move(take));
    }
    return plan;
}

DbResult<int64_t> accept_day_suggestions(Store& store, int64_t day_start, int64_t offset,
                                         std::optional<int64_t> client_id, bool dry_run) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return std::unexpected(day_end.error());
    auto samples = store.samples_between(day_start, *day_end);
    if (!samples) return std::unexpected(std::move(samples.error()));
    auto rules = prepared_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    const RuleSet& rule_set = **rules;
    const std::vector<Block> blocks = group_blocks(*samples, rule_set, offset);
    const SuggestionPlan plan = plan_suggestions(blocks, rule_set.rules(), client_id);
    if (dry_run) return plan.secs;

    auto cuts = EdgeCuts::read(store, plan.takes);
    if (!cuts) return std::unexpected(std::move(cuts.error()));
    for (const SuggestionTake& take : plan.takes) {
        // As `assign_range`: cut at from, then at to, then assign.
        if (auto cut = cuts->cut_at(store, take.from); !cut) return std::unexpected(cut.error());
        if (auto cut = cuts->cut_at(store, take.to); !cut) return std::unexpected(cut.error());
        auto assigned =
            assign_rows_starting_in(store, take.from, take.to, take.client_id, take.project_id);
        if (!assigned) return std::unexpected(std::move(assigned.error()));
        if (!take.note && !take.activity_type) continue;
        auto noted =
            set_range_note_fields(store, take.from, take.to, take.note, take.activity_type);
        if (!noted) return std::unexpected(std::move(noted.error()));
    }
    return plan.secs;
}

// --- Engine operations ---------------------------------------------------

EngineResult<AddTimeResult> Engine::add_time(int64_t day_start, int64_t offset, int64_t from,
                                             int64_t to, int64_t client_id,
                                             const std::optional<std::string>& project_id,
                                             std::string_view note, std::string_view activity_type,
                                             int64_t now, std::string_view program,
                                             std::string_view title) {
    if (auto refused = check_added_time(day_start, from, to, now, note, activity_type)) {
        return refuse(*refused);
    }
    std::lock_guard lock(mutex_);
    auto clients = state_.store.list_clients();
    if (!clients) return std::unexpected(std::move(clients.error()));
    if (std::ranges::none_of(*clients, [&](const Client& c) { return c.id == client_id; })) {
        return refuse(kUnknownClient);
    }
    auto filled = state_.store.assign_range_with_fill(from, to, client_id, project_id, note,
                                                      activity_type, program, trim_white(title));
    if (!filled) return std::unexpected(std::move(filled.error()));
    auto view = compute_day_view(state_.store, day_start, offset);
    if (!view) return std::unexpected(std::move(view.error()));
    return AddTimeResult{std::move(*view), filled->assigned_secs, filled->kept_secs};
}

EngineResult<DayView> Engine::assign(int64_t day_start, int64_t offset,
                                     const std::vector<Range>& ranges, int64_t client_id,
                                     const std::optional<std::string>& project_id) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    // Every range is checked first, and all are given in one transaction,
    // so a refusal or a failed write leaves the day as it was.
    for (const Range& range : ranges) {
        if (!range_in_day(range, day_start, *day_end)) return refuse(kNotInDay);
    }
    auto assigned = state_.store.transaction([&]() -> DbResult<void> {
        for (const Range& range : ranges) {
            auto one = state_.store.assign_range(range.from, range.to, client_id, project_id);
            if (!one) return std::unexpected(std::move(one.error()));
        }
        return {};
    });
    if (!assigned) return std::unexpected(std::move(assigned.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<DayView> Engine::clear_assignment(int64_t day_start, int64_t offset, int64_t from,
                                               int64_t to) {
    if (auto day_end = day_end_of(day_start); !day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto cleared = state_.store.assign_range(from, to, std::nullopt, std::nullopt);
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<DayView> Engine::delete_ranges(int64_t day_start, int64_t offset,
                                            const std::vector<Range>& ranges, int64_t now) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    // Every range is checked before any is deleted.
    for (const Range& range : ranges) {
        if (!range_in_day(range, day_start, *day_end)) return refuse(kNotInDay);
        auto confirmed = state_.store.count_confirmed_in_range(range.from, range.to);
        if (!confirmed) return std::unexpected(std::move(confirmed.error()));
        if (*confirmed) return refuse(kConfirmedTime);
    }
    auto deleted = state_.store.transaction([&]() -> DbResult<void> {
        for (const Range& range : ranges) {
            auto one = state_.store.soft_delete_range(range.from, range.to, now);
            if (!one) return std::unexpected(std::move(one.error()));
        }
        return {};
    });
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<DayView> Engine::restore_sessions(int64_t day_start, int64_t offset, int64_t from,
                                               int64_t to) {
    if (auto day_end = day_end_of(day_start); !day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto restored = state_.store.restore_range(from, to);
    if (!restored) return std::unexpected(std::move(restored.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<DayView> Engine::confirm_day(int64_t day_start, int64_t offset) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto confirmed = state_.store.confirm_range(day_start, *day_end);
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<DayView> Engine::set_block_note(int64_t day_start, int64_t offset, int64_t from,
                                             int64_t to, std::string_view note,
                                             std::string_view activity_type) {
    if (auto refused = check_note_texts(note, activity_type)) return refuse(*refused);
    if (auto day_end = day_end_of(day_start); !day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto noted = state_.store.set_range_note(from, to, note, activity_type);
    if (!noted) return std::unexpected(std::move(noted.error()));
    return compute_day_view(state_.store, day_start, offset);
}

EngineResult<int64_t> Engine::empty_recycle_bin() {
    std::lock_guard lock(mutex_);
    return state_.store.purge_deleted_samples();
}

EngineResult<int64_t> Engine::delete_day(int64_t day_start, int64_t now) {
    const auto day_end = day_end_of(day_start);
    if (!day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto deleted = state_.store.delete_range(day_start, *day_end);
    if (deleted) forget_unwritten(state_, Range{day_start, *day_end}, now);
    return deleted;
}

EngineResult<int64_t> Engine::delete_everything(int64_t now) {
    std::lock_guard lock(mutex_);
    auto deleted = state_.store.delete_all_activity();
    if (deleted) forget_unwritten(state_, std::nullopt, now);
    return deleted;
}

EngineResult<DayView> Engine::accept_suggestions(int64_t day_start, int64_t offset,
                                                 std::optional<int64_t> client_id) {
    if (auto day_end = day_end_of(day_start); !day_end) return std::unexpected(day_end.error());
    std::lock_guard lock(mutex_);
    auto accepted = state_.store.transaction(
        [&] { return accept_day_suggestions(state_.store, day_start, offset, client_id, false); });
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    return compute_day_view(state_.store, day_start, offset);
}

}  // namespace tidemark
