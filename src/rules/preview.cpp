#include "rules/preview.hpp"

#include <algorithm>
#include <map>

#include "base/time.hpp"
#include "rules/matching.hpp"
#include "rules/rule_edit.hpp"

namespace tidemark {
namespace {

constexpr size_t kExamples = 5;
constexpr int64_t kDaysBefore = 6;

}  // namespace

std::string stretch_label(const ActivitySample& sample) {
    if (sample.title.empty()) return sample.program;
    return sample.program + ": " + sample.title;
}

std::expected<RulePreview, std::string> preview_rule(Store& store, const Rule& rule,
                                                     int64_t day_start, int64_t offset) {
    auto cleaned = validate_rule(store, rule);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    cleaned->spec.disabled = false;

    auto samples = store.samples_between(saturating_add(day_start, -kDaysBefore * kSecondsPerDay),
                                         saturating_add(day_start, kSecondsPerDay));
    if (!samples) return std::unexpected(std::move(samples.error()));

    const PreparedRule prepared(*cleaned);
    RulePreview preview;
    std::map<std::string, int64_t> by_label;
    for (const ActivitySample& s : *samples) {
        if (s.is_private) continue;
        if (!prepared.matches(PreparedStretch(s), local_moment(s.start, offset))) continue;
        const int64_t secs = s.end - s.start;
        preview.week_secs = saturating_add(preview.week_secs, secs);
        if (s.start >= day_start) preview.today_secs = saturating_add(preview.today_secs, secs);
        int64_t& total = by_label[stretch_label(s)];
        total = saturating_add(total, secs);
    }

    std::vector<std::pair<std::string, int64_t>> labels(by_label.begin(), by_label.end());
    std::ranges::stable_sort(labels,
                             [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < labels.size() && i < kExamples; ++i)
        preview.examples.push_back(std::move(labels[i].first));
    return preview;
}

}  // namespace tidemark
