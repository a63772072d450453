// Which client a stretch of activity belongs to.
//
// `best_rule` answers with the client of a client hint carried in the
// stretch's place ("hint:" and a signed decimal id), else with the client of
// the strongest rule that catches the stretch, else with nothing. Texts are
// compared as UTF-8 bytes after trimming the condition's text (Unicode
// White_Space) and lower-casing both sides with the full Unicode mapping,
// code point by code point.
//
// A day view matches thousands of stretches against the same rules, so the
// work is split: a `RuleSet` prepares every rule's needles once per load, and
// a `PreparedStretch` lower-cases a stretch's fields once; the one-shot
// functions below prepare on the fly and give the same answers.
//
// A rule's days and time window are read in local time: callers pass the
// UTC offset (seconds east of UTC) the stretches are seen at, as they pass
// `now`. Everything here is a pure function of its arguments. Nothing
// touches the store or the engine lock; a `RuleSet` is immutable after
// construction and may be shared between threads.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/rule.hpp"
#include "store/records.hpp"

namespace tidemark {

// A stretch of activity as matching sees it. The views must outlive the call
// (or the `PreparedStretch` built from them, which copies what it needs).
// Stretches being stored and stored rows convert to it without copying.
struct MatchStretch {
    MatchStretch() = default;
    MatchStretch(std::string_view program, std::string_view title,
                 std::optional<std::string_view> place, int64_t start, bool is_private)
        : program(program), title(title), place(place), start(start), is_private(is_private) {}
    MatchStretch(const FinishedSession& s)  // NOLINT(google-explicit-constructor)
        : MatchStretch(s.program, s.title, s.place, s.start, s.is_private) {}
    MatchStretch(const ActivitySample& s)  // NOLINT(google-explicit-constructor)
        : MatchStretch(s.program, s.title, s.path_or_url, s.start, s.is_private) {}

    std::string_view program;
    std::string_view title;
    std::optional<std::string_view> place;  // a location key, or "hint:" and a client id
    int64_t start = 0;                      // Unix seconds
    bool is_private = false;
};

// The answer for one stretch.
struct RuleMatch {
    enum class Kind : uint8_t { None, Hint, Rule };
    Kind kind = Kind::None;
    int64_t client_id = 0;  // Hint and Rule
    int64_t rule_id = 0;    // Rule only

    static RuleMatch none() { return {}; }
    static RuleMatch hint(int64_t client) { return {Kind::Hint, client, 0}; }
    static RuleMatch rule(int64_t client, int64_t rule) { return {Kind::Rule, client, rule}; }
    bool operator==(const RuleMatch&) const = default;
};

// The comparison key between matching rules: greater wins at the first difference.
struct RuleRank {
    int64_t order = 0;         // the rule's precedence order
    uint8_t strength = 0;      // strongest field of the kind and the extra conditions
    uint64_t specificity = 0;  // UTF-8 bytes of the pattern and the extra texts, as stored
    int64_t hits = 0;

    auto operator<=>(const RuleRank&) const = default;
};

// Field strengths: meeting 4, location 3, titleKeyword 2, program 1.
uint8_t field_strength(RuleKind kind);

// The byte pairs that occur in a text, hashed into 256 bits. A needle with a
// pair its haystack lacks cannot occur in it: this settles most failing
// "contains" tests without a search.
class BytePairs {
  public:
    BytePairs() = default;
    explicit BytePairs(std::string_view text);
    bool may_contain(const BytePairs& needle) const {
        for (size_t i = 0; i < bits_.size(); ++i) {
            if ((needle.bits_[i] & ~bits_[i]) != 0) return false;
        }
        return true;
    }
    // How many distinct pairs were seen (up to collisions): more is rarer to meet.
    int count() const;

  private:
    std::array<uint64_t, 4> bits_{};
};

// A stretch's fields lower-cased once, its place split into the two texts a
// location condition tries, and its client hint.
class PreparedStretch {
  public:
    explicit PreparedStretch(const MatchStretch& stretch) { assign(stretch); }
    // Prepares another stretch in place, reusing the room of the texts.
    void assign(const MatchStretch& stretch);

    // The client id of a "hint:" place whose rest is a signed 64-bit decimal.
    std::optional<int64_t> hint() const { return hint_; }
    int64_t start() const { return start_; }
    bool is_private() const { return private_; }

    std::string_view program() const { return program_; }
    std::string_view title() const { return title_; }
    const BytePairs& program_pairs() const { return program_pairs_; }
    const BytePairs& title_pairs() const { return title_pairs_; }
    const BytePairs& location_pairs() const { return location_pairs_; }
    // False when there is no place or it is a client hint (never a place).
    bool has_location() const { return has_location_; }
    // The whole place, lower-cased.
    std::string_view location() const { return location_; }
    // The lower-cased place after its last "://", without leading "www.".
    std::string_view location_tail() const { return std::string_view(location_).substr(tail_at_); }
    // Meetings come in as stretches of the program "Calendar", exactly so.
    bool is_meeting() const { return is_meeting_; }

  private:
    std::string program_;
    std::string title_;
    std::string location_;
    BytePairs program_pairs_, title_pairs_, location_pairs_;
    size_t tail_at_ = 0;
    std::optional<int64_t> hint_;
    int64_t start_ = 0;
    bool private_ = false;
    bool has_location_ = false;
    bool is_meeting_ = false;
};

// The local weekday (0 = Monday) and minute of the day a stretch starts in.
struct LocalMoment {
    int64_t weekday = 0;
    int64_t minute = 0;
};
LocalMoment local_moment(int64_t start, int64_t offset);

// One condition with its needle trimmed and lower-cased.
class PreparedCond {
  public:
    PreparedCond(RuleKind field, MatchOp op, std::string_view text);
    explicit PreparedCond(const Cond& cond) : PreparedCond(cond.field, cond.op, cond.text) {}

    bool holds(const PreparedStretch& stretch) const;

    RuleKind field() const { return field_; }
    MatchOp op() const { return op_; }
    // Trimmed and lower-cased; empty: the condition never holds.
    std::string_view needle() const { return needle_; }
    const BytePairs& needle_pairs() const { return needle_pairs_; }
    // The pairs of the stretch's text a condition on `field` looks in.
    // Whatever the operation, the needle's pairs are among them when the
    // condition holds.
    static const BytePairs& pairs_in(RuleKind field, const PreparedStretch& stretch);

  private:
    bool holds_in(std::string_view value, const BytePairs& pairs) const;

    RuleKind field_;
    MatchOp op_;
    std::string needle_;  // empty: never holds
    BytePairs needle_pairs_;
};

// One rule ready to test: needles prepared, days as a bit set.
class PreparedRule {
  public:
    explicit PreparedRule(const Rule& rule);

    // True when the rule catches the stretch starting at `when`.
    bool matches(const PreparedStretch& stretch, LocalMoment when) const;

    // A condition every stretch the rule catches must meet, cheap to look up
    // before `matches`: Never (the rule catches nothing), Program (the
    // lower-cased program is exactly `gate_program`), Meeting (a meeting
    // stretch), or None (no such condition known).
    enum class Gate : uint8_t { None, Never, Program, Meeting };
    Gate gate() const { return gate_; }
    std::string_view gate_program() const { return gate_program_; }
    // Of the conditions every catch needs, the one whose needle has the most
    // byte pairs; nothing when no single condition is needed.
    const PreparedCond* rarest_needed() const;

  private:
    void find_gate();

    std::vector<PreparedCond> conds_;  // the main condition first
    std::vector<PreparedCond> except_;
    std::optional<uint16_t> from_min_;
    std::optional<uint16_t> to_min_;
    uint8_t day_bits_ = 0;  // bit d set: weekday d is listed
    bool has_days_ = false;
    bool any_ = false;
    bool disabled_ = false;
    Gate gate_ = Gate::None;
    std::string gate_program_;
};

// A rule list prepared for matching, kept in the order given (callers pass
// the store's precedence order: order descending, then id ascending).
class RuleSet {
  public:
    RuleSet() = default;
    explicit RuleSet(std::vector<Rule> rules);

    const std::vector<Rule>& rules() const { return rules_; }

    RuleMatch best(const MatchStretch& stretch, int64_t offset) const;
    RuleMatch best(const PreparedStretch& stretch, int64_t offset) const;

  private:
    std::vector<Rule> rules_;
    std::vector<PreparedRule> prepared_;
    // Indices into rules_, greatest rank first and, within equal ranks, later
    // in the list first: the first of them that matches is the best rule.
    std::vector<uint32_t> by_rank_;

    // The same rules split by their gate, each list holding positions in
    // by_rank_ in ascending order, so that a stretch meets only the rules that
    // can catch it and still meets them in rank order.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    // By position in by_rank_: the byte pairs of the rule's rarest needed
    // condition, tried before the whole rule.
    struct Precheck {
        bool on = false;
        RuleKind field = RuleKind::TitleKeyword;
        BytePairs needle;
    };
    std::vector<Precheck> precheck_;
    std::vector<uint32_t> ungated_;
    std::vector<uint32_t> meeting_;
    std::unordered_map<std::string, std::vector<uint32_t>, TextHash, std::equal_to<>> by_program_;
};

// The one-shot forms.
RuleMatch best_rule(const std::vector<Rule>& rules, const MatchStretch& stretch, int64_t offset);
std::optional<int64_t> rule_client_for(const std::vector<Rule>& rules, const MatchStretch& stretch,
                                       int64_t offset);
bool rule_matches(const Rule& rule, const MatchStretch& stretch, int64_t offset);
bool cond_holds(const Cond& cond, const MatchStretch& stretch);
RuleRank rule_rank(const Rule& rule);

// The name of a rule for the user: its trimmed name, else its conditions in
// words, e.g. "website or folder contains invoices, but not when program is notepad".
std::string rule_label(const Rule& rule);

}  // namespace tidemark
