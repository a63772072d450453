// Classification rules as plain values.
//
// A `Rule` says that activity meeting some conditions belongs to a client: a
// main condition (its kind, pattern and operator) plus the optional settings
// of its `Spec` (extra conditions, exceptions, days, a time window, a
// precedence order, and what to write on time when its suggestion is taken).
// Rules own their texts and lists and are copied whole; nothing here is
// shared, so every function may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// What a condition looks at, in this order.
enum class RuleKind : uint8_t { Location, TitleKeyword, Program, Meeting };
// How a condition compares its text with the value it looks at.
enum class MatchOp : uint8_t { Contains, StartsWith, Is };

inline constexpr std::array<RuleKind, 4> kAllRuleKinds = {
    RuleKind::Location, RuleKind::TitleKeyword, RuleKind::Program, RuleKind::Meeting};
inline constexpr std::array<MatchOp, 3> kAllMatchOps = {MatchOp::Contains, MatchOp::StartsWith,
                                                        MatchOp::Is};

// The names every JSON form uses: "location", "titleKeyword", "program", "meeting".
std::string_view rule_kind_json_name(RuleKind kind);
// "contains", "startsWith", "is".
std::string_view match_op_json_name(MatchOp op);

// The texts of the rule table's `kind` column (and of proposals, history
// suggestions and the accept_rule argument): as the JSON names, except
// "title" for the title kind.
std::string_view kind_db_name(RuleKind kind);
// The kind a table text names, compared byte for byte; nothing for any other text.
std::optional<RuleKind> kind_from_db_name(std::string_view text);

// One extra condition or exception of a rule.
struct Cond {
    RuleKind field = RuleKind::Location;
    MatchOp op = MatchOp::Contains;
    std::string text;

    bool operator==(const Cond&) const = default;
};

// A rule's optional settings; every field's default is its zero value.
struct Spec {
    std::string name;
    // None: "is" for a program rule, "contains" for the other kinds.
    std::optional<MatchOp> op;
    std::vector<Cond> extra;
    // True: one condition is enough; false: all must hold.
    bool any = false;
    std::vector<Cond> except;
    // 0 = Monday .. 6 = Sunday; empty means every day. Other values are kept
    // as read (validation refuses them before a rule is stored).
    std::vector<uint8_t> days;
    // Minutes after local midnight; the window counts only when both are set.
    std::optional<uint16_t> from_min;
    std::optional<uint16_t> to_min;
    bool disabled = false;
    // Precedence: the greater order wins between matching rules.
    int64_t order = 0;
    std::optional<std::string> project_id;
    std::optional<std::string> note;
    std::optional<std::string> activity_type;

    bool operator==(const Spec&) const = default;
};

struct Rule {
    int64_t id = 0;  // 0: not stored yet
    RuleKind kind = RuleKind::Location;
    std::string pattern;
    int64_t client_id = 0;
    int64_t hits = 0;
    Spec spec;

    bool operator==(const Rule&) const = default;
};

// The operator of a rule's main condition: its own, else the default by kind.
MatchOp main_op(const Rule& rule);

// A plain rule has the default `Spec`; learning only ever changes plain rules.
bool is_plain(const Rule& rule);

// A time range of Unix seconds, `to` exclusive. Reading does not compare the ends.
struct Range {
    int64_t from = 0;
    int64_t to = 0;

    bool operator==(const Range&) const = default;
};

}  // namespace tidemark
