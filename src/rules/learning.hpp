// Rules learnt from the user's own assignments.
//
// After the user gives time to a client, `propose_rules` offers the sites or
// title words that dominate that time as plain rules the client has not got
// yet, each with the seconds of today that accepting it would put on the
// client. Accepting one (`parse_accepted_rule`, then `learn_rule` of the rule
// rows, then `caught_blocks` and `assign_blocks`) stores it and hands the
// day's open blocks that it catches to the client, whole. Both measure with
// `caught_blocks` and `secs_taken`, so the figure a proposal shows is what
// accepting it takes.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"
#include "store/store.hpp"

namespace tidemark {

struct RuleProposal {
    std::string kind;  // the kind column text: "location" or "title"
    std::string pattern;
    int64_t matching_secs = 0;

    bool operator==(const RuleProposal&) const = default;
};

// A plain rule (id 0, default settings) for measuring what it catches.
Rule plain_rule(RuleKind kind, std::string pattern, int64_t client_id);

// Seconds a plain rule would put on its client today if accepted; the
// caller groups the day's blocks, which only the engine can do.
using SecsTaken = std::function<int64_t(const Rule& plain)>;

// Proposals from the stretches of `ranges` (in order, overlaps counted
// twice), without those the client already has a rule of that kind for in
// `rules` (any settings, ASCII case ignored), each with `taken` of its rule.
std::expected<std::vector<RuleProposal>, std::string> propose_rules(
    Store& store, const std::vector<Range>& ranges, const std::vector<Rule>& rules,
    int64_t client_id, const SecsTaken& taken);

// The kind (one of the four kind column texts, exactly) and the trimmed
// pattern of an accepted proposal, or why it cannot be taken.
std::expected<Rule, std::string> parse_accepted_rule(std::string_view kind,
                                                     std::string_view pattern, int64_t client_id);

// A block of the day as the day view groups it.
struct BlockSpan {
    int64_t start = 0;
    int64_t end = 0;
    bool has_client = false;
    bool confirmed = false;
};

// The blocks accepting `rule` gives `rule.client_id`: every block without a
// client that is not confirmed and holds a stretch without a client that
// `rule` catches, as its start and end. `day` is the day's stretches in start
// order, their days and times read at `offset`.
std::vector<Range> caught_blocks(const Rule& rule, std::span<const ActivitySample> day,
                                 std::span<const BlockSpan> blocks, int64_t offset);

// The seconds of `day` that assigning each of `ranges` puts on a client:
// every stretch's part inside a range, as `assign_range` splits and assigns.
int64_t secs_taken(std::span<const ActivitySample> day, std::span<const Range> ranges);

// Gives each of `ranges` to `client_id`, with no job.
std::expected<void, std::string> assign_blocks(Store& store, std::span<const Range> ranges,
                                               int64_t client_id);

}  // namespace tidemark
