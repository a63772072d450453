#include <mutex>

#include "engine/blocks.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"
#include "rules/matching.hpp"
#include "rules/rule_rows.hpp"

namespace tidemark {

EngineResult<CurrentActivity> Engine::now_on(int64_t now, int64_t offset) {
    std::lock_guard lock(mutex_);
    auto allowed = may_track(state_);
    if (!allowed) return std::unexpected(std::move(allowed.error()));
    if (!*allowed) return CurrentActivity{CurrentActivity::Kind::Off};
    auto pause = read_pause(state_, now);
    if (!pause) return std::unexpected(std::move(pause.error()));
    if (pause->paused) return CurrentActivity{CurrentActivity::Kind::Paused};
    const Tracker& tracker = state_.tracker;
    // A stretch not seen within the gap has ended in all but name: the rules
    // are not read for it.
    if (!tracker.open || secs_between(tracker.last_seen, now) > tracker.values.gap_secs) {
        return CurrentActivity{CurrentActivity::Kind::Away};
    }
    auto rules = prepared_rules(state_.store);
    if (!rules) return std::unexpected(std::move(rules.error()));
    const OpenSession& open = *tracker.open;
    std::optional<std::string_view> place;
    if (open.place) place = *open.place;
    const RuleMatch match = (*rules)->best(
        MatchStretch{open.program, open.title, place, open.start, open.is_private}, offset);
    if (match.kind == RuleMatch::Kind::None) return CurrentActivity{CurrentActivity::Kind::Away};
    return CurrentActivity{CurrentActivity::Kind::OnClient, match.client_id};
}

EngineResult<std::vector<Client>> Engine::client_rows() {
    std::lock_guard lock(mutex_);
    return state_.store.list_clients();
}

}  // namespace tidemark
