#include "rules/matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/time.hpp"

using namespace tidemark;

namespace {

Rule make_rule(int64_t id, RuleKind kind, std::string pattern, int64_t client = 0) {
    Rule r;
    r.id = id;
    r.kind = kind;
    r.pattern = std::move(pattern);
    r.client_id = client == 0 ? id * 100 : client;
    return r;
}

MatchStretch stretch(std::string_view program, std::string_view title,
                     std::optional<std::string_view> place = std::nullopt, int64_t start = 0) {
    return MatchStretch{program, title, place, start, false};
}

// 2024-01-01 was a Monday; times below are UTC, and are read in UTC unless
// a case says otherwise.
constexpr int64_t kUtc = 0;
constexpr int64_t kMonday = 1704067200;
constexpr int64_t kSundayNight = kMonday - 1800;  // Sunday 23:30

int64_t at(int64_t day_start, int hour, int minute) {
    return day_start + hour * 3600 + minute * 60;
}

// Checks the prepared set against walking the list in order and keeping the
// best unless it is strictly stronger; answers how many stretches matched.
int expect_set_agrees(const std::vector<Rule>& rules, const std::vector<MatchStretch>& stretches) {
    const RuleSet set(rules);
    // One prepared stretch reused for all must keep nothing of the one before.
    PreparedStretch reused{MatchStretch{"x", "y", "hint:5", 0, true}};
    int matched = 0;
    for (const MatchStretch& s : stretches) {
        const Rule* best = nullptr;
        for (const Rule& r : rules) {
            if (!rule_matches(r, s, kUtc)) continue;
            if (!best || !(rule_rank(*best) > rule_rank(r))) best = &r;
        }
        RuleMatch want = best ? RuleMatch::rule(best->client_id, best->id) : RuleMatch::none();
        EXPECT_EQ(set.best(s, kUtc), want) << s.program << " / " << s.title;
        reused.assign(s);
        EXPECT_EQ(set.best(reused, kUtc), want) << s.program << " / " << s.title;
        matched += best != nullptr;
    }
    return matched;
}

}  // namespace

TEST(Matching, HintPlacesWinBeforeAnyRule) {
    const std::vector<Rule> rules = {make_rule(1, RuleKind::Program, "code"),
                                     make_rule(2, RuleKind::Location, "hint")};
    struct Case {
        const char* place;
        RuleMatch want;
    };
    for (auto c : std::vector<Case>{
             {"hint:42", RuleMatch::hint(42)},
             {"hint:+42", RuleMatch::hint(42)},
             {"hint:-7", RuleMatch::hint(-7)},
             {"hint:9223372036854775807", RuleMatch::hint(INT64_MAX)},
             // Not an id: the rules decide, and a location condition never holds.
             {"hint:", RuleMatch::rule(100, 1)},
             {"hint:+", RuleMatch::rule(100, 1)},
             {"hint:4x2", RuleMatch::rule(100, 1)},
             {"hint: 42", RuleMatch::rule(100, 1)},
             {"hint:99999999999999999999", RuleMatch::rule(100, 1)},
             {"HINT:42", RuleMatch::rule(200, 2)},
         }) {
        EXPECT_EQ(best_rule(rules, stretch("code", "", c.place), kUtc), c.want) << c.place;
    }
    EXPECT_EQ(best_rule({}, stretch("x", "", "hint:42"), kUtc), RuleMatch::hint(42));
    EXPECT_EQ(best_rule({}, stretch("x", ""), kUtc), RuleMatch::none());
    EXPECT_EQ(rule_client_for(rules, stretch("code", "", "hint:5"), kUtc), 5);
    EXPECT_EQ(rule_client_for(rules, stretch("code", ""), kUtc), 100);
    EXPECT_EQ(rule_client_for(rules, stretch("other", ""), kUtc), std::nullopt);

    MatchStretch hidden = stretch("code", "", "hint:42");
    hidden.is_private = true;
    EXPECT_EQ(best_rule(rules, hidden, kUtc), RuleMatch::hint(42));
}

TEST(Matching, PrivateStretchesAndDisabledRulesNeverMatch) {
    Rule rule = make_rule(1, RuleKind::Program, "code");
    MatchStretch s = stretch("Code", "");
    EXPECT_TRUE(rule_matches(rule, s, kUtc));
    s.is_private = true;
    EXPECT_FALSE(rule_matches(rule, s, kUtc));
    EXPECT_EQ(best_rule({rule}, s, kUtc), RuleMatch::none());
    s.is_private = false;
    rule.spec.disabled = true;
    EXPECT_FALSE(rule_matches(rule, s, kUtc));
}

TEST(Matching, TextsAreTrimmedAndLowerCasedByCodePoint) {
    struct Case {
        RuleKind kind;
        MatchOp op;
        const char* text;
        MatchStretch s;
        bool want;
    };
    for (auto c : std::vector<Case>{
             {RuleKind::Program, MatchOp::Is, " Code\t", stretch("CODE", ""), true},
             {RuleKind::Program, MatchOp::Is, "code", stretch("code.exe", ""), false},
             {RuleKind::Program, MatchOp::StartsWith, "fire", stretch("Firefox", ""), true},
             {RuleKind::TitleKeyword, MatchOp::Contains, "\u00a0Invoice\u3000",
              stretch("x", "Open INVOICE 7"), true},
             // Word-final sigma stays σ: each code point is mapped on its own.
             {RuleKind::TitleKeyword, MatchOp::Is, "οδοσ", stretch("x", "ΟΔΟΣ"), true},
             {RuleKind::TitleKeyword, MatchOp::Is, "οδος", stretch("x", "ΟΔΟΣ"), false},
             // İ lower-cases to two code points, i and a combining dot.
             {RuleKind::TitleKeyword, MatchOp::StartsWith, "i\u0307stanbul",
              stretch("x", "İSTANBUL trip"), true},
             {RuleKind::TitleKeyword, MatchOp::Contains, " \n ", stretch("x", "a b"), false},
             {RuleKind::TitleKeyword, MatchOp::Contains, "", stretch("x", ""), false},
             // Meetings: program exactly "Calendar".
             {RuleKind::Meeting, MatchOp::Contains, "weekly", stretch("Calendar", "Weekly sync"),
              true},
             {RuleKind::Meeting, MatchOp::Contains, "weekly", stretch("calendar", "Weekly sync"),
              false},
             {RuleKind::Meeting, MatchOp::Contains, "weekly", stretch("Calendar ", "Weekly sync"),
              false},
             // Places: the whole place, then the part after "://" without leading "www.".
             {RuleKind::Location, MatchOp::Is, "Example.com",
              stretch("x", "", "https://www.EXAMPLE.com"), true},
             {RuleKind::Location, MatchOp::Is, "example.com",
              stretch("x", "", "https://www.example.com/"), false},
             {RuleKind::Location, MatchOp::Is, "a", stretch("x", "", "http://www.www.a"), true},
             {RuleKind::Location, MatchOp::Is, "a://b", stretch("x", "", "a://b"), true},
             {RuleKind::Location, MatchOp::Is, "c", stretch("x", "", "a://b://c"), true},
             {RuleKind::Location, MatchOp::StartsWith, "https", stretch("x", "", "https://a.b"),
              true},
             {RuleKind::Location, MatchOp::StartsWith, "docs", stretch("x", "", "https://docs.a"),
              true},
             {RuleKind::Location, MatchOp::Contains, "c:\\work", stretch("x", "", "C:\\Work\\Q3"),
              true},
             {RuleKind::Location, MatchOp::Contains, "a", stretch("x", "a"), false},
             {RuleKind::Location, MatchOp::Is, "a", stretch("x", "a"), false},
             {RuleKind::Location, MatchOp::StartsWith, "a", stretch("x", "a"), false},
             {RuleKind::Location, MatchOp::Contains, "hint", stretch("x", "", "hint:12"), false},
         }) {
        EXPECT_EQ(cond_holds(Cond{c.kind, c.op, c.text}, c.s), c.want)
            << rule_kind_json_name(c.kind) << " " << match_op_json_name(c.op) << " '" << c.text
            << "' on '" << c.s.program << "' '" << c.s.title << "' '" << c.s.place.value_or("-")
            << "'";
    }
}

TEST(Matching, ConditionsCombineByAnyAndExceptionsVeto) {
    Rule rule = make_rule(1, RuleKind::Program, "code");
    rule.spec.extra = {{RuleKind::TitleKeyword, MatchOp::Contains, "tidemark"}};
    EXPECT_TRUE(rule_matches(rule, stretch("code", "tidemark - main.cpp"), kUtc));
    EXPECT_FALSE(rule_matches(rule, stretch("code", "other"), kUtc));
    rule.spec.any = true;
    EXPECT_TRUE(rule_matches(rule, stretch("code", "other"), kUtc));
    EXPECT_TRUE(rule_matches(rule, stretch("vim", "tidemark"), kUtc));

    // The default operator is "is" for program rules, "contains" otherwise.
    EXPECT_FALSE(
        rule_matches(make_rule(1, RuleKind::Program, "code"), stretch("vscode", ""), kUtc));
    EXPECT_TRUE(
        rule_matches(make_rule(1, RuleKind::TitleKeyword, "code"), stretch("x", "vscode"), kUtc));

    // A blank condition never holds: harmless under any, fatal under all.
    rule.spec.extra.push_back({RuleKind::TitleKeyword, MatchOp::Contains, "   "});
    EXPECT_TRUE(rule_matches(rule, stretch("code", "x"), kUtc));
    rule.spec.any = false;
    EXPECT_FALSE(rule_matches(rule, stretch("code", "tidemark"), kUtc));

    rule.spec.extra.clear();
    rule.spec.except = {{RuleKind::TitleKeyword, MatchOp::Contains, "private"},
                        {RuleKind::TitleKeyword, MatchOp::Contains, " "}};
    EXPECT_TRUE(rule_matches(rule, stretch("code", "notes"), kUtc));
    EXPECT_FALSE(rule_matches(rule, stretch("code", "Private notes"), kUtc));
}

TEST(Matching, DaysAndTimeWindowsUseLocalTime) {
    struct Case {
        int64_t offset;
        std::vector<uint8_t> days;
        std::optional<uint16_t> from, to;
        int64_t start;
        bool want;
    };
    for (auto c : std::vector<Case>{
             {0, {}, 540, 540, at(kMonday, 3, 0), true},
             {0, {}, 540, std::nullopt, at(kMonday, 3, 0), true},
             {0, {}, std::nullopt, 540, at(kMonday, 10, 0), true},
             {0, {}, 540, 1020, at(kMonday, 9, 0), true},
             {0, {}, 540, 1020, at(kMonday, 16, 59), true},
             {0, {}, 540, 1020, at(kMonday, 17, 0), false},
             {0, {}, 540, 1020, at(kMonday, 8, 59), false},
             // A window over midnight.
             {0, {}, 1320, 360, at(kMonday, 23, 59), true},
             {0, {}, 1320, 360, at(kMonday, 5, 59), true},
             {0, {}, 1320, 360, at(kMonday, 6, 0), false},
             {0, {}, 1320, 360, at(kMonday, 21, 59), false},
             // East of UTC: Sunday 23:30 UTC is Monday 00:30 local.
             {3600, {0}, std::nullopt, std::nullopt, kSundayNight, true},
             {3600, {6}, std::nullopt, std::nullopt, kSundayNight, false},
             {3600, {0}, 0, 60, kSundayNight, true},
             {0, {6}, 1380, 1440, kSundayNight, true},
             // West of UTC: Monday 03:00 UTC is Sunday 22:00 local.
             {-5 * 3600, {6}, 1320, 360, at(kMonday, 3, 0), true},
             {-5 * 3600, {0}, std::nullopt, std::nullopt, at(kMonday, 3, 0), false},
             {-5 * 3600, {6}, 1320, 1380, at(kMonday, 3, 0) - 1, false},
             // Before 1970 the day and minute still round down: Wednesday 23:59.
             {0, {2}, 1439, 1440, -1, true},
             // A listed day outside 0..6 is never a weekday.
             {0, {7, 9}, std::nullopt, std::nullopt, kMonday, false},
         }) {
        Rule rule = make_rule(1, RuleKind::Program, "code");
        rule.spec.days = c.days;
        rule.spec.from_min = c.from;
        rule.spec.to_min = c.to;
        EXPECT_EQ(rule_matches(rule, stretch("code", "", std::nullopt, c.start), c.offset), c.want)
            << "offset " << c.offset << " start " << c.start << " from " << c.from.value_or(9999)
            << " to " << c.to.value_or(9999);
        EXPECT_EQ(best_rule({rule}, stretch("code", "", std::nullopt, c.start), c.offset).kind,
                  c.want ? RuleMatch::Kind::Rule : RuleMatch::Kind::None);
    }
}

TEST(Matching, BestRuleRanksMatchingRules) {
    const MatchStretch s = stretch("Calendar", "Invoices weekly", "https://erp.example/invoices");
    auto with_meeting = make_rule(1, RuleKind::Location, "erp");
    with_meeting.spec.extra = {{RuleKind::Meeting, MatchOp::Contains, "weekly"}};
    auto plain_location = make_rule(2, RuleKind::Location, "erp.example/invoices");
    auto longer = make_rule(3, RuleKind::TitleKeyword, "invoices weekly");
    auto shorter = make_rule(4, RuleKind::TitleKeyword, "invoices");
    auto more_hits = make_rule(5, RuleKind::TitleKeyword, "invoices");
    more_hits.hits = 2;
    auto ordered = make_rule(6, RuleKind::Program, "Calendar");
    ordered.spec.order = 1;

    struct Case {
        std::vector<Rule> rules;
        int64_t want;
    };
    for (const auto& c : std::vector<Case>{
             {{plain_location, with_meeting}, 1},  // strength 4 over 3
             {{with_meeting, plain_location}, 1},
             {{shorter, longer}, 3},  // same strength: the longer text
             {{longer, shorter}, 3},
             {{more_hits, shorter}, 5},  // same length: more hits
             {{shorter, more_hits}, 5},
             {{shorter, make_rule(7, RuleKind::TitleKeyword, "INVOICES")}, 7},  // full tie: later
             {{make_rule(7, RuleKind::TitleKeyword, "INVOICES"), shorter}, 4},
             {{with_meeting, plain_location, longer, ordered}, 6},  // order first
         }) {
        RuleMatch m = best_rule(c.rules, s, kUtc);
        EXPECT_EQ(m.kind, RuleMatch::Kind::Rule);
        EXPECT_EQ(m.rule_id, c.want);
        EXPECT_EQ(m.client_id, c.want * 100);
    }
    EXPECT_EQ(rule_rank(with_meeting), (RuleRank{0, 4, 9, 0}));
    // Exceptions add neither strength nor length.
    auto with_exception = plain_location;
    with_exception.spec.except = {{RuleKind::Meeting, MatchOp::Is, "long exception text"}};
    EXPECT_EQ(rule_rank(with_exception), rule_rank(plain_location));
}

// The prepared set sorts by rank; it must agree with walking the list in
// order and keeping the best unless it is strictly stronger.
TEST(Matching, RuleSetAgreesWithWalkingTheList) {
    std::vector<Rule> rules;
    const char* texts[] = {"a", "ab", "b", "abc", " ", "c"};
    for (int i = 0; i < 60; ++i) {
        Rule r = make_rule(i + 1, static_cast<RuleKind>(i % 4), texts[i % 6], 1000 + i % 7);
        r.spec.order = (i * 7) % 3 == 0 ? 1 : 0;
        r.hits = i % 2;
        r.spec.any = i % 5 == 0;
        if (i % 3 == 0)
            r.spec.extra = {
                {static_cast<RuleKind>((i / 3) % 4), MatchOp::Contains, texts[(i / 2) % 6]}};
        if (i % 4 == 1) r.spec.except = {{RuleKind::TitleKeyword, MatchOp::StartsWith, "abc"}};
        if (i % 9 == 2) r.spec.days = {2};
        rules.push_back(r);
    }
    std::vector<MatchStretch> stretches;
    for (const char* program : {"a", "abc", "Calendar", "zz"}) {
        for (const char* title : {"ab", "abc d", "c", ""}) {
            for (auto place : {std::optional<std::string_view>{},
                               std::optional<std::string_view>{"http://www.ab"},
                               std::optional<std::string_view>{"b"}}) {
                stretches.push_back(stretch(program, title, place, kMonday + 2 * 86400));
            }
        }
    }
    EXPECT_GT(expect_set_agrees(rules, stretches), 10);
}

// A stretch meets only the rules keyed by its program (an "is" condition on
// the program every catch needs), the meeting rules when it is a meeting, and
// the rest; it must still get the answer of the whole list, ties included.
TEST(Matching, ProgramKeyedRulesGiveTheAnswerOfTheWholeList) {
    std::vector<Rule> rules;
    auto add = [&](RuleKind kind, std::string pattern, auto&& edit) {
        Rule r = make_rule(static_cast<int64_t>(rules.size()) + 1, kind, std::move(pattern),
                           1000 + static_cast<int64_t>(rules.size()) % 5);
        edit(r);
        rules.push_back(std::move(r));
    };
    auto plain = [](Rule&) {};
    add(RuleKind::Program, "Code", plain);
    add(RuleKind::Program, " code ", plain);  // a tie with the one before: the later wins
    add(RuleKind::Program, "code", [](Rule& r) { r.spec.disabled = true; });
    add(RuleKind::Program, "co", [](Rule& r) { r.spec.op = MatchOp::StartsWith; });
    add(RuleKind::Program, "calendar", plain);
    add(RuleKind::Program, "  ", plain);  // empty after trimming: catches nothing
    add(RuleKind::TitleKeyword, "report", plain);
    add(RuleKind::TitleKeyword, "report", [](Rule& r) {
        r.spec.extra = {{RuleKind::Program, MatchOp::Is, "CODE"}};
    });
    add(RuleKind::TitleKeyword, "rep", [](Rule& r) {
        r.spec.any = true;  // either condition: no key
        r.spec.extra = {{RuleKind::Program, MatchOp::Is, "slack"}};
    });
    add(RuleKind::Program, "slack", [](Rule& r) { r.spec.any = true; });  // "any" of one
    add(RuleKind::Meeting, "standup", plain);
    add(RuleKind::Meeting, "standup", [](Rule& r) { r.spec.order = 1; });
    add(RuleKind::Location, "example", [](Rule& r) {
        r.spec.except = {{RuleKind::Program, MatchOp::Is, "code"}};
    });
    add(RuleKind::Location, "example", [](Rule& r) {
        r.hits = 3;
        r.spec.extra = {{RuleKind::Program, MatchOp::Is, "ÉDIT"}};
    });
    add(RuleKind::Program, "Code", [](Rule& r) { r.spec.order = -1; });
    // The rarest needed condition is tried on byte pairs first: a place that
    // starts with it only after its scheme, and a title word beside a program.
    add(RuleKind::Location, "example.org", [](Rule& r) { r.spec.op = MatchOp::StartsWith; });
    add(RuleKind::Program, "slack", [](Rule& r) {
        r.spec.extra = {{RuleKind::TitleKeyword, MatchOp::Is, "standup"}};
    });

    std::vector<MatchStretch> stretches;
    for (const char* program :
         {"code", "CODE", "cod", "Calendar", "CALENDAR", "slack", "édit", "other", ""}) {
        for (const char* title : {"Report", "standup", "rep", ""}) {
            for (auto place : {std::optional<std::string_view>{},
                               std::optional<std::string_view>{"https://example.org"}}) {
                stretches.push_back(stretch(program, title, place, kMonday));
            }
        }
    }
    EXPECT_GT(expect_set_agrees(rules, stretches), 40);
    // Whichever way round the list is given.
    std::ranges::reverse(rules);
    EXPECT_GT(expect_set_agrees(rules, stretches), 40);
}

TEST(Matching, LabelsNameRulesInWords) {
    Rule rule = make_rule(1, RuleKind::Location, "invoices");
    EXPECT_EQ(rule_label(rule), "website or folder contains invoices");
    rule.spec.extra = {{RuleKind::TitleKeyword, MatchOp::StartsWith, "Invoice"}};
    EXPECT_EQ(rule_label(rule),
              "website or folder contains invoices and window title starts with Invoice");
    rule.spec.except = {{RuleKind::Program, MatchOp::Is, "notepad"}};
    EXPECT_EQ(rule_label(rule),
              "website or folder contains invoices and window title starts with Invoice, but not "
              "when program is notepad");

    Rule other = make_rule(2, RuleKind::Program, " Code ");
    other.spec.any = true;
    other.spec.name = " \t ";
    other.spec.extra = {{RuleKind::Meeting, MatchOp::Contains, "standup"}};
    other.spec.except = {{RuleKind::Location, MatchOp::Is, "a"},
                         {RuleKind::TitleKeyword, MatchOp::Contains, "b"}};
    EXPECT_EQ(rule_label(other),
              "program is  Code  or calendar meeting title contains standup, but not when website "
              "or folder is a or window title contains b");
    other.spec.name = "  Daily code \n";
    EXPECT_EQ(rule_label(other), "Daily code");
}

TEST(Matching, StoredAndFinishedStretchesMatchDirectly) {
    const std::vector<Rule> rules = {make_rule(1, RuleKind::Location, "example.com")};
    FinishedSession session{"chrome", "Docs",       "https://www.example.com",
                            kMonday,  kMonday + 60, false};
    EXPECT_EQ(best_rule(rules, session, kUtc), RuleMatch::rule(100, 1));
    session.is_private = true;
    EXPECT_EQ(best_rule(rules, session, kUtc), RuleMatch::none());

    ActivitySample sample;
    sample.program = "chrome";
    sample.path_or_url = "hint:8";
    EXPECT_EQ(rule_client_for(rules, sample, kUtc), 8);
    sample.path_or_url = "https://example.com";
    EXPECT_TRUE(rule_matches(rules[0], sample, kUtc));
}
