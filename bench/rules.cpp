// Rule matching for one day view: 2,000 stretches against 200 rules, with the
// rule set prepared once per load and every stretch lower-cased once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/matching.hpp"

namespace {

using namespace tidemark;

// The stretches are matched as seen in UTC.
constexpr int64_t kUtc = 0;

const std::vector<std::string> kWords = {
    "invoice", "acme",   "report", "budget", "sprint",  "review", "design", "Zürich",
    "ΑΘΗΝΑ",   "Straße", "client", "weekly", "roadmap", "ticket", "deploy", "notes"};
const std::vector<std::string> kPrograms = {"chrome", "Code",  "EXCEL",    "OUTLOOK", "Teams",
                                            "slack",  "Figma", "explorer", "Calendar"};

std::string word(size_t i) { return kWords[i % kWords.size()]; }

struct Day {
    std::vector<std::string> programs, titles, places;
    std::vector<MatchStretch> stretches;
};

Day make_day(size_t count) {
    Day day;
    for (size_t i = 0; i < count; ++i) {
        day.programs.push_back(kPrograms[i % kPrograms.size()]);
        day.titles.push_back("Project " + word(i * 7) + " - " + word(i * 3 + 1) + " #" +
                             std::to_string(i) + " — " + kPrograms[(i + 3) % kPrograms.size()]);
        day.places.push_back(i % 3 == 0 ? ""
                                        : "https://www." + word(i * 5) + ".example.com/" +
                                              word(i * 11) + "/" + std::to_string(i));
    }
    for (size_t i = 0; i < count; ++i) {
        std::optional<std::string_view> place;
        if (!day.places[i].empty()) place = day.places[i];
        day.stretches.push_back({day.programs[i], day.titles[i], place,
                                 1704067200 + static_cast<int64_t>(i) * 40, false});
    }
    return day;
}

// `miss` makes every condition text absent from the day, so every rule is tried.
std::vector<Rule> make_rules(size_t count, bool miss) {
    std::vector<Rule> rules;
    for (size_t i = 0; i < count; ++i) {
        Rule r;
        r.id = static_cast<int64_t>(i + 1);
        r.kind = static_cast<RuleKind>(i % 4);
        const std::string absent = miss ? "absent-" : "";
        r.pattern = absent + word(i * 13 + 5) + std::to_string(i % 7);
        r.client_id = static_cast<int64_t>(i % 40 + 6);
        r.hits = static_cast<int64_t>(i % 5);
        r.spec.any = i % 6 == 0;
        if (i % 2 == 0) {
            r.spec.extra = {{RuleKind::TitleKeyword, MatchOp::Contains, absent + word(i + 2)},
                            {RuleKind::Location, MatchOp::StartsWith, absent + word(i + 4)}};
        }
        if (i % 3 == 0) {
            r.spec.except = {{RuleKind::Program, MatchOp::Is, kPrograms[i % kPrograms.size()]},
                             {RuleKind::TitleKeyword, MatchOp::Contains, "private"}};
        }
        if (i % 10 == 0) r.spec.days = {0, 1, 2, 3, 4};
        if (i % 15 == 0) {
            r.spec.from_min = 480;
            r.spec.to_min = 1080;
        }
        rules.push_back(std::move(r));
    }
    return rules;
}

void run_day(benchmark::State& state, bool miss) {
    const Day day = make_day(2000);
    const std::vector<Rule> rules = make_rules(200, miss);
    size_t matched = 0;
    for (auto _ : state) {
        const RuleSet set(rules);
        matched = 0;
        for (const MatchStretch& s : day.stretches) {
            matched += set.best(s, kUtc).kind == RuleMatch::Kind::Rule;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = static_cast<double>(matched);
}

void BM_BestRuleForADay(benchmark::State& state) { run_day(state, false); }
void BM_BestRuleForADayNothingMatches(benchmark::State& state) { run_day(state, true); }

BENCHMARK(BM_BestRuleForADay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestRuleForADayNothingMatches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
