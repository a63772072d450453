// What a rule being edited would catch.
//
// `preview_rule` measures a rule against the stored activity of a given local
// day and the six days before it, as if the rule were switched on, and names
// the programs and titles it would catch most. It writes nothing.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "rules/rule.hpp"
#include "store/store.hpp"

namespace tidemark {

struct RulePreview {
    std::vector<std::string> examples;  // at most 5 labels, most seconds first
    int64_t today_secs = 0;             // caught seconds of stretches starting on the day
    int64_t week_secs = 0;              // caught seconds of the seven days ending with it
};

// The rule is validated first (its message is the answer); `day_start` is a
// local midnight, and the stretches' days and times are read at `offset`.
std::expected<RulePreview, std::string> preview_rule(Store& store, const Rule& rule,
                                                     int64_t day_start, int64_t offset);

// A stretch's label for the user: "program: title", or the program alone when
// the title is empty.
std::string stretch_label(const ActivitySample& sample);

}  // namespace tidemark
