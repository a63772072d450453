// Rules learnt from the user's own assignments.
//
// After the user gives time to a client, `propose_rules` offers the sites or
// title words that dominate that time as plain rules the client has not got
// yet, each with the seconds of the day's unassigned time it would catch.
// Accepting one (`parse_accepted_rule`, then `learn_rule` of the rule rows,
// then `assign_caught_blocks`) stores it and hands the day's open blocks that
// it catches to the client.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <expected>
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

// Proposals from the stretches of `ranges` (in order, overlaps counted
// twice), without those the client already has a rule of that kind for
// (any settings, ASCII case ignored); matching seconds are measured over the
// day's stretches without a client, their days and times read at `offset`.
std::expected<std::vector<RuleProposal>, std::string> propose_rules(
    Store& store, int64_t day_start, int64_t offset, const std::vector<Range>& ranges,
    int64_t client_id);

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

// Gives `rule.client_id` every block without a client that is not confirmed
// and holds a stretch without a client that `rule` catches: the whole block,
// with no job. `day` is the day's stretches in start order, their days and
// times read at `offset`.
std::expected<void, std::string> assign_caught_blocks(Store& store, const Rule& rule,
                                                      const std::vector<ActivitySample>& day,
                                                      const std::vector<BlockSpan>& blocks,
                                                      int64_t offset);

}  // namespace tidemark
