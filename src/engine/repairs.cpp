#include "engine/repairs.hpp"

#include <algorithm>

#include "base/time.hpp"
#include "capture/stored_icons.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"
#include "rules/rule_rows.hpp"
#include "store/fragments.hpp"
#include "store/range_edits.hpp"

namespace tidemark {

DbResult<void> reset_program_labels(Store& store) {
    auto flag = store.get_setting(kLookRulesFlag);
    if (!flag) return std::unexpected(std::move(flag.error()));
    if (*flag == kLookRulesDone) return {};
    if (auto cleared = store.clear_program_names(); !cleared) return cleared;
    if (auto deleted = store.delete_icons_of_size(kBrokenIconBytes); !deleted) return deleted;
    return store.set_setting(kLookRulesFlag, kLookRulesDone);
}

DbResult<void> forget_oversized_icons(Store& store) {
    auto flag = store.get_setting(kBoundedIconsFlag);
    if (!flag) return std::unexpected(std::move(flag.error()));
    if (*flag == kBoundedIconsDone) return {};
    auto icons = store.list_program_icons();
    if (!icons) return std::unexpected(std::move(icons.error()));
    for (const ProgramIcon& icon : *icons) {
        if (fits_stored_bounds(icon.png)) continue;
        if (auto deleted = store.delete_program_icon(icon.program); !deleted) return deleted;
    }
    return store.set_setting(kBoundedIconsFlag, kBoundedIconsDone);
}

namespace {

// Days are read in steps of one UTC day; a step grows by whole days until
// its ends are cuts where nothing noted lies within 300 s on either side.
constexpr int64_t kStepSecs = 86400;
constexpr int64_t kCutGapSecs = kFragmentReachSecs;
static_assert(kBlockGapSecs <= kCutGapSecs, "blocks must not reach across a cut");

bool is_fragment(const Block& b) {
    return !b.client_id && !b.confirmed && b.noted_secs <= kFragmentMaxSecs;
}

bool lends_client_to(const Block& neighbour, const Block& fragment) {
    return neighbour.client_id && !neighbour.confirmed &&
           secs_between(neighbour.end, fragment.start) <= kFragmentReachSecs &&
           secs_between(fragment.end, neighbour.start) <= kFragmentReachSecs;
}

// Answers whether a stored row, live or deleted, has a time strictly inside
// it: only then must an assignment cut rows at that time. Rows are only ever
// cut afterwards, never grown, so an answer of "no" stays true.
class RowEdges {
  public:
    // `live` in ascending order of start, as the store reads them.
    RowEdges(std::span<const ActivitySample> live, std::vector<std::pair<int64_t, int64_t>> binned)
        : live_(live), binned_(std::move(binned)) {
        live_latest_end_ = latest_ends(live_.size(), [&](size_t i) { return live_[i].end; });
        std::stable_sort(binned_.begin(), binned_.end());
        binned_latest_end_ =
            latest_ends(binned_.size(), [&](size_t i) { return binned_[i].second; });
    }

    bool straddled(int64_t t) const {
        const auto live_before = std::partition_point(
            live_.begin(), live_.end(), [t](const ActivitySample& s) { return s.start < t; });
        const auto binned_before =
            std::partition_point(binned_.begin(), binned_.end(),
                                 [t](const std::pair<int64_t, int64_t>& s) { return s.first < t; });
        return reaches_past(live_latest_end_, live_before - live_.begin(), t) ||
               reaches_past(binned_latest_end_, binned_before - binned_.begin(), t);
    }

  private:
    // latest[i]: the greatest end among the first i + 1 rows.
    template <typename End>
    static std::vector<int64_t> latest_ends(size_t n, End end) {
        std::vector<int64_t> latest(n);
        int64_t so_far = INT64_MIN;
        for (size_t i = 0; i < n; ++i) latest[i] = so_far = std::max(so_far, end(i));
        return latest;
    }
    // Whether one of the first `count` rows ends after t.
    static bool reaches_past(const std::vector<int64_t>& latest, ptrdiff_t count, int64_t t) {
        return count > 0 && latest[static_cast<size_t>(count) - 1] > t;
    }

    std::span<const ActivitySample> live_;
    std::vector<int64_t> live_latest_end_;
    std::vector<std::pair<int64_t, int64_t>> binned_;  // (start, end) of the recycle bin's rows
    std::vector<int64_t> binned_latest_end_;
};

// A cut is a time `t` that no live stretch starting before it reaches within
// 300 s of, and after which none starts within 300 s. Only stretches that
// start within a day before `t` are looked at: tracking writes stretches of
// minutes, and time added by hand stays within its day.

// Whether a live stretch starts in [t, t + 300].
DbResult<bool> starts_soon_after(Store& store, int64_t t) {
    return live_row_starts_within(store, t, saturating_add(t, kCutGapSecs));
}

// Whether `t` is a cut, read from the store.
DbResult<bool> is_cut(Store& store, int64_t t) {
    auto soon = starts_soon_after(store, t);
    if (!soon) return std::unexpected(std::move(soon.error()));
    if (*soon) return false;
    auto reached =
        live_row_reaches(store, saturating_add(t, -kStepSecs), t, saturating_add(t, -kCutGapSecs));
    if (!reached) return std::unexpected(std::move(reached.error()));
    return !*reached;
}

// Whether `t` is a cut, where `before` holds every live stretch that starts
// in the day before `t` (in order of start, as the store reads them).
DbResult<bool> is_cut_after(Store& store, std::span<const ActivitySample> before, int64_t t) {
    const int64_t reach_from = saturating_add(t, -kCutGapSecs);
    const int64_t look_from = saturating_add(t, -kStepSecs);
    for (auto s = before.rbegin(); s != before.rend() && s->start >= look_from; ++s) {
        if (s->start < t && s->end >= reach_from) return false;
    }
    auto soon = starts_soon_after(store, t);
    if (!soon) return std::unexpected(std::move(soon.error()));
    return !*soon;
}

// Assigns a fragment's range, as `Store::assign_range` does: cut the rows
// that cross its edges, then update the rows that start in it. Rows are cut
// only where one crosses an edge, and looked for only among those starting
// from `earliest_start`, the rows `edges` knows: a cut at large would look
// at every later row of the history.
DbResult<void> assign_fragment(Store& store, const RowEdges& edges, int64_t earliest_start,
                               const FragmentAssignment& a) {
    // No savepoint around the cuts and the update: a cut alone changes no
    // time or text, and the step's transaction holds them all.
    for (const int64_t edge : {a.from, a.to}) {
        if (!edges.straddled(edge)) continue;
        if (auto cut = store.split_sample_at(edge, earliest_start); !cut) return cut;
    }
    auto updated = assign_rows_starting_in(store, a.from, a.to, a.client_id, a.project_id);
    if (!updated) return std::unexpected(std::move(updated.error()));
    return {};
}

struct TidyOutcome {
    int64_t assigned = 0;
    std::optional<std::string> error;
};

// The write-ahead log is copied back into the file (a checkpoint, with two
// syncs to disk) once it holds this many pages during a tidy step, instead of
// SQLite's 1000: the tidy rewrites every day it reads, and with checkpoints
// every 1000 pages their syncs were a fifth of its time.
constexpr int64_t kTidyCheckpointPages = 8192;

}  // namespace

std::vector<FragmentAssignment> fragment_assignments(std::span<const Block> blocks) {
    std::vector<FragmentAssignment> out;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (!is_fragment(b)) continue;
        const Block* neighbour = nullptr;
        if (i > 0 && lends_client_to(blocks[i - 1], b)) {
            neighbour = &blocks[i - 1];
        } else if (i + 1 < blocks.size() && lends_client_to(blocks[i + 1], b)) {
            neighbour = &blocks[i + 1];
        }
        if (neighbour)
            out.push_back({b.start, b.end, *neighbour->client_id, neighbour->project_id});
    }
    return out;
}

DbResult<TidyStep> tidy_fragments_step(Store& store, int64_t offset) {
    auto from_setting = read_setting_i64(store, kTidyFragmentsFrom);
    if (!from_setting) return std::unexpected(std::move(from_setting.error()));
    const int64_t resume = from_setting->value_or(INT64_MIN);
    auto next = next_unconfirmed_on_client(store, resume);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) {
        // Copies back what the last steps left in the log, so that the next
        // commit, perhaps the tick's, does not pay for it.
        auto copied = checkpoint_log(store);
        if (!copied) return std::unexpected(std::move(copied.error()));
        return TidyStep{.assigned = 0, .done = true};
    }

    // The UTC day that holds it, widened by whole days to cuts, never back
    // before where the last step ended (that was a cut).
    int64_t from = std::max(resume, floor_div(**next, kStepSecs) * kStepSecs);
    int64_t to = saturating_add(from, kStepSecs);
    for (;;) {
        auto cut = from == resume ? DbResult<bool>(true) : is_cut(store, from);
        if (!cut) return std::unexpected(std::move(cut.error()));
        if (*cut) break;
        from = std::max(resume, saturating_add(from, -kStepSecs));
    }
    auto samples = store.samples_between(from, to);
    if (!samples) return std::unexpected(std::move(samples.error()));
    for (;;) {
        auto cut = is_cut_after(store, *samples, to);
        if (!cut) return std::unexpected(std::move(cut.error()));
        if (*cut) break;
        const int64_t next_to = saturating_add(to, kStepSecs);
        auto more = store.samples_between(to, next_to);
        if (!more) return std::unexpected(std::move(more.error()));
        samples->insert(samples->end(), std::make_move_iterator(more->begin()),
                        std::make_move_iterator(more->end()));
        to = next_to;
    }

    auto rules = prepared_rules(store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    const std::vector<FragmentAssignment> assignments =
        fragment_assignments(group_block_edges(*samples, **rules, offset));

    // Like the cuts, only rows of the bin that start within a day before
    // `from` are looked at: without that bound every step walked the bin from
    // the start of history.
    auto binned = binned_spans(store, from, to, saturating_add(from, -kStepSecs));
    if (!binned) return std::unexpected(std::move(binned.error()));
    const RowEdges edges(*samples, std::move(*binned));

    const CheckpointsApart apart(store, kTidyCheckpointPages);
    // One transaction for speed, with the step's mark. A failed assignment
    // still commits the ones before it, as a repair without transactions
    // would have left them, and the next step goes on after these days.
    auto outcome = store.transaction([&]() -> DbResult<TidyOutcome> {
        TidyOutcome done;
        for (const FragmentAssignment& a : assignments) {
            if (auto assigned = assign_fragment(store, edges, saturating_add(from, -kStepSecs), a);
                !assigned) {
                done.error = std::move(assigned.error());
                break;
            }
            ++done.assigned;
        }
        if (auto marked = store.set_setting(kTidyFragmentsFrom, std::to_string(to)); !marked)
            return std::unexpected(std::move(marked.error()));
        return done;
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (outcome->error) return std::unexpected(std::move(*outcome->error));
    return TidyStep{.assigned = outcome->assigned, .done = false};
}

DbResult<int64_t> tidy_fragments(Store& store, int64_t offset) {
    int64_t assigned = 0;
    for (;;) {
        auto step = tidy_fragments_step(store, offset);
        if (!step) return std::unexpected(std::move(step.error()));
        assigned += step->assigned;
        if (step->done) return assigned;
    }
}

DbResult<std::optional<std::string>> tidy_fragments_done(Store& store) {
    return store.get_setting(kTidyFragmentsFlag);
}

DbResult<void> mark_tidy_fragments_done(Store& store) {
    return store.set_setting(kTidyFragmentsFlag, kTidyFragmentsDone);
}

EngineResult<void> Engine::reset_program_labels() {
    std::lock_guard lock(mutex_);
    return tidemark::reset_program_labels(state_.store);
}

EngineResult<void> Engine::forget_oversized_icons() {
    std::lock_guard lock(mutex_);
    return tidemark::forget_oversized_icons(state_.store);
}

EngineResult<std::optional<std::string>> Engine::tidy_fragments_done() {
    std::lock_guard lock(mutex_);
    return tidemark::tidy_fragments_done(state_.store);
}

EngineResult<int64_t> Engine::tidy_fragments(int64_t offset) {
    std::lock_guard lock(mutex_);
    return tidemark::tidy_fragments(state_.store, offset);
}

EngineResult<TidyStep> Engine::tidy_fragments_step(int64_t offset) {
    std::lock_guard lock(mutex_);
    return tidemark::tidy_fragments_step(state_.store, offset);
}

EngineResult<void> Engine::mark_tidy_fragments_done() {
    std::lock_guard lock(mutex_);
    return tidemark::mark_tidy_fragments_done(state_.store);
}

}  // namespace tidemark
