#include "rules/matching.hpp"

#include <algorithm>
#include <bit>

#include "base/settings_int.hpp"
#include "base/text.hpp"
#include "base/time.hpp"

namespace tidemark {
namespace {

bool compare(MatchOp op, std::string_view value, std::string_view needle) {
    switch (op) {
        case MatchOp::Contains:
            return value.find(needle) != std::string_view::npos;
        case MatchOp::StartsWith:
            return value.starts_with(needle);
        case MatchOp::Is:
            return value == needle;
    }
    return false;
}

std::string_view field_label(RuleKind kind) {
    switch (kind) {
        case RuleKind::Location:
            return "website or folder";
        case RuleKind::TitleKeyword:
            return "window title";
        case RuleKind::Program:
            return "program";
        case RuleKind::Meeting:
            return "calendar meeting title";
    }
    return "";
}

std::string_view op_label(MatchOp op) {
    switch (op) {
        case MatchOp::Contains:
            return "contains";
        case MatchOp::StartsWith:
            return "starts with";
        case MatchOp::Is:
            return "is";
    }
    return "";
}

void append_cond_words(std::string& out, RuleKind field, MatchOp op, std::string_view text) {
    out += field_label(field);
    out += ' ';
    out += op_label(op);
    out += ' ';
    out += text;
}

}  // namespace

BytePairs::BytePairs(std::string_view text) {
    for (size_t i = 1; i < text.size(); ++i) {
        // 67 is odd, so the first byte alone never collides with itself.
        const unsigned slot =
            (static_cast<unsigned char>(text[i - 1]) * 67u + static_cast<unsigned char>(text[i])) &
            255u;
        bits_[slot >> 6] |= uint64_t{1} << (slot & 63);
    }
}

int BytePairs::count() const {
    int n = 0;
    for (uint64_t word : bits_) n += std::popcount(word);
    return n;
}

uint8_t field_strength(RuleKind kind) {
    switch (kind) {
        case RuleKind::Location:
            return 3;
        case RuleKind::TitleKeyword:
            return 2;
        case RuleKind::Program:
            return 1;
        case RuleKind::Meeting:
            return 4;
    }
    return 0;
}

void PreparedStretch::assign(const MatchStretch& stretch) {
    to_lower_full_into(program_, stretch.program);
    to_lower_full_into(title_, stretch.title);
    program_pairs_ = BytePairs(program_);
    title_pairs_ = BytePairs(title_);
    location_.clear();
    location_pairs_ = BytePairs();
    tail_at_ = 0;
    hint_.reset();
    start_ = stretch.start;
    private_ = stretch.is_private;
    has_location_ = false;
    is_meeting_ = stretch.program == "Calendar";
    if (!stretch.place) return;
    std::string_view place = *stretch.place;
    // A client hint is never a place, whether or not its id reads.
    if (place.starts_with("hint:")) {
        hint_ = parse_setting_int(place.substr(5));
        return;
    }
    has_location_ = true;
    to_lower_full_into(location_, place);
    location_pairs_ = BytePairs(location_);
    std::string_view lower = location_;
    size_t scheme_end = lower.rfind("://");
    size_t at = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    while (lower.substr(at).starts_with("www.")) at += 4;
    tail_at_ = at;
}

LocalMoment local_moment(int64_t start, int64_t offset) {
    // Saturate so that a corrupt start far out of range cannot overflow.
    int64_t local = saturating_add(start, offset);
    return {local_weekday(local, 0), local_minute_of_day(local, 0)};
}

PreparedCond::PreparedCond(RuleKind field, MatchOp op, std::string_view text)
    : field_(field), op_(op), needle_(to_lower_full(trim_white(text))), needle_pairs_(needle_) {}

bool PreparedCond::holds_in(std::string_view value, const BytePairs& pairs) const {
    if (op_ == MatchOp::Contains && !pairs.may_contain(needle_pairs_)) return false;
    return compare(op_, value, needle_);
}

const BytePairs& PreparedCond::pairs_in(RuleKind field, const PreparedStretch& stretch) {
    switch (field) {
        case RuleKind::Program:
            return stretch.program_pairs();
        case RuleKind::Location:
            // The tail is part of the whole place.
            return stretch.location_pairs();
        case RuleKind::TitleKeyword:
        case RuleKind::Meeting:
            break;
    }
    return stretch.title_pairs();
}

bool PreparedCond::holds(const PreparedStretch& stretch) const {
    if (needle_.empty()) return false;
    switch (field_) {
        case RuleKind::TitleKeyword:
            return holds_in(stretch.title(), stretch.title_pairs());
        case RuleKind::Program:
            return holds_in(stretch.program(), stretch.program_pairs());
        case RuleKind::Meeting:
            return stretch.is_meeting() && holds_in(stretch.title(), stretch.title_pairs());
        case RuleKind::Location:
            // The tail is part of the whole place, so "contains" needs only the whole.
            return stretch.has_location() &&
                   (holds_in(stretch.location(), stretch.location_pairs()) ||
                    (op_ != MatchOp::Contains && compare(op_, stretch.location_tail(), needle_)));
    }
    return false;
}

PreparedRule::PreparedRule(const Rule& rule)
    : from_min_(rule.spec.from_min),
      to_min_(rule.spec.to_min),
      has_days_(!rule.spec.days.empty()),
      any_(rule.spec.any),
      disabled_(rule.spec.disabled) {
    conds_.reserve(1 + rule.spec.extra.size());
    conds_.emplace_back(rule.kind, main_op(rule), rule.pattern);
    for (const Cond& c : rule.spec.extra) conds_.emplace_back(c);
    except_.reserve(rule.spec.except.size());
    for (const Cond& c : rule.spec.except) except_.emplace_back(c);
    // A listed day outside 0..6 is no weekday, so it never matches.
    for (uint8_t day : rule.spec.days) {
        if (day < 7) day_bits_ |= static_cast<uint8_t>(1u << day);
    }
    find_gate();
}

const PreparedCond* PreparedRule::rarest_needed() const {
    if (any_ && conds_.size() > 1) return nullptr;
    const PreparedCond* rarest = nullptr;
    for (const PreparedCond& c : conds_) {
        if (!rarest || c.needle_pairs().count() > rarest->needle_pairs().count()) rarest = &c;
    }
    return rarest;
}

void PreparedRule::find_gate() {
    if (disabled_) {
        gate_ = Gate::Never;
        return;
    }
    // With "any" of several conditions no single one is needed.
    if (any_ && conds_.size() > 1) return;
    for (const PreparedCond& c : conds_) {
        if (c.needle().empty()) {
            gate_ = Gate::Never;
            return;
        }
    }
    for (const PreparedCond& c : conds_) {
        if (c.field() == RuleKind::Meeting) {
            gate_ = Gate::Meeting;
            return;
        }
        if (c.field() == RuleKind::Program && c.op() == MatchOp::Is) {
            gate_ = Gate::Program;
            gate_program_ = c.needle();
            return;
        }
    }
}

bool PreparedRule::matches(const PreparedStretch& stretch, LocalMoment when) const {
    if (disabled_ || stretch.is_private()) return false;
    if (has_days_ && ((day_bits_ >> when.weekday) & 1) == 0) return false;
    // One bound alone restricts nothing, and neither do equal bounds.
    if (from_min_ && to_min_ && *from_min_ != *to_min_) {
        const int64_t from = *from_min_, to = *to_min_, m = when.minute;
        const bool inside = from < to ? (m >= from && m < to) : (m >= from || m < to);
        if (!inside) return false;
    }
    auto holds = [&](const PreparedCond& c) { return c.holds(stretch); };
    const bool caught =
        any_ ? std::ranges::any_of(conds_, holds) : std::ranges::all_of(conds_, holds);
    return caught && std::ranges::none_of(except_, holds);
}

RuleSet::RuleSet(std::vector<Rule> rules) : rules_(std::move(rules)) {
    prepared_.reserve(rules_.size());
    std::vector<RuleRank> ranks;
    ranks.reserve(rules_.size());
    for (const Rule& rule : rules_) {
        prepared_.emplace_back(rule);
        ranks.push_back(rule_rank(rule));
    }
    // Of equal ranks the later rule wins, so list them later-first before
    // the stable sort by rank.
    by_rank_.reserve(rules_.size());
    for (size_t i = rules_.size(); i-- > 0;) by_rank_.push_back(static_cast<uint32_t>(i));
    std::stable_sort(by_rank_.begin(), by_rank_.end(),
                     [&](uint32_t a, uint32_t b) { return ranks[a] > ranks[b]; });
    precheck_.reserve(by_rank_.size());
    for (uint32_t pos = 0; pos < by_rank_.size(); ++pos) {
        const PreparedRule& rule = prepared_[by_rank_[pos]];
        const PreparedCond* needed = rule.rarest_needed();
        precheck_.push_back(needed ? Precheck{true, needed->field(), needed->needle_pairs()}
                                   : Precheck{});
        switch (rule.gate()) {
            case PreparedRule::Gate::None:
                ungated_.push_back(pos);
                break;
            case PreparedRule::Gate::Never:
                break;
            case PreparedRule::Gate::Program:
                by_program_[std::string(rule.gate_program())].push_back(pos);
                break;
            case PreparedRule::Gate::Meeting:
                meeting_.push_back(pos);
                break;
        }
    }
}

RuleMatch RuleSet::best(const MatchStretch& stretch, int64_t offset) const {
    return best(PreparedStretch(stretch), offset);
}

RuleMatch RuleSet::best(const PreparedStretch& stretch, int64_t offset) const {
    if (auto client = stretch.hint()) return RuleMatch::hint(*client);
    if (stretch.is_private()) return RuleMatch::none();
    const LocalMoment when = local_moment(stretch.start(), offset);
    static const std::vector<uint32_t> kNone;
    const auto keyed = by_program_.find(stretch.program());
    const std::vector<uint32_t>& program = keyed == by_program_.end() ? kNone : keyed->second;
    const std::vector<uint32_t>& meeting = stretch.is_meeting() ? meeting_ : kNone;
    // Walk the three ascending lists as one, smallest position first.
    size_t a = 0, b = 0, c = 0;
    constexpr uint32_t kEnd = UINT32_MAX;
    for (;;) {
        const uint32_t pa = a < ungated_.size() ? ungated_[a] : kEnd;
        const uint32_t pb = b < program.size() ? program[b] : kEnd;
        const uint32_t pc = c < meeting.size() ? meeting[c] : kEnd;
        const uint32_t pos = std::min({pa, pb, pc});
        if (pos == kEnd) return RuleMatch::none();
        if (pos == pa) {
            ++a;
        } else if (pos == pb) {
            ++b;
        } else {
            ++c;
        }
        const Precheck& pre = precheck_[pos];
        if (pre.on && !PreparedCond::pairs_in(pre.field, stretch).may_contain(pre.needle)) continue;
        const uint32_t i = by_rank_[pos];
        if (prepared_[i].matches(stretch, when)) {
            return RuleMatch::rule(rules_[i].client_id, rules_[i].id);
        }
    }
}

RuleMatch best_rule(const std::vector<Rule>& rules, const MatchStretch& stretch, int64_t offset) {
    return RuleSet(rules).best(stretch, offset);
}

std::optional<int64_t> rule_client_for(const std::vector<Rule>& rules, const MatchStretch& stretch,
                                       int64_t offset) {
    RuleMatch match = best_rule(rules, stretch, offset);
    if (match.kind == RuleMatch::Kind::None) return std::nullopt;
    return match.client_id;
}

bool rule_matches(const Rule& rule, const MatchStretch& stretch, int64_t offset) {
    return PreparedRule(rule).matches(PreparedStretch(stretch),
                                      local_moment(stretch.start, offset));
}

bool cond_holds(const Cond& cond, const MatchStretch& stretch) {
    return PreparedCond(cond).holds(PreparedStretch(stretch));
}

RuleRank rule_rank(const Rule& rule) {
    RuleRank rank{rule.spec.order, field_strength(rule.kind), rule.pattern.size(), rule.hits};
    for (const Cond& c : rule.spec.extra) {
        rank.strength = std::max(rank.strength, field_strength(c.field));
        rank.specificity += c.text.size();
    }
    return rank;
}

std::string rule_label(const Rule& rule) {
    std::string_view name = trim_white(rule.spec.name);
    if (!name.empty()) return std::string(name);
    std::string out;
    append_cond_words(out, rule.kind, main_op(rule), rule.pattern);
    for (const Cond& c : rule.spec.extra) {
        out += rule.spec.any ? " or " : " and ";
        append_cond_words(out, c.field, c.op, c.text);
    }
    for (size_t i = 0; i < rule.spec.except.size(); ++i) {
        out += i == 0 ? ", but not when " : " or ";
        const Cond& c = rule.spec.except[i];
        append_cond_words(out, c.field, c.op, c.text);
    }
    return out;
}

}  // namespace tidemark
