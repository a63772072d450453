#include "online/day_payload.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "base/encoding.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "online/time_text.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kNonBillablePrefix = "nb:";
constexpr size_t kMaxLines = 200;
constexpr int64_t kMaxDayMinutes = 1440;
constexpr int64_t kLastMinute = 1439;
constexpr int64_t kJoinGapSecs = 30;
constexpr size_t kMaxNoteChars = 500;

struct Segment {
    std::string key;
    std::optional<std::string> job;
    std::optional<std::string> note;
    std::optional<std::string> kind;
    int64_t start = 0;
    int64_t end = 0;
};

// a - b, clamped to the signed 64-bit range: stored times are not trusted
// to be sane.
int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

// Whole minutes of `secs`, half a minute rounding up.
int64_t rounded_minutes(int64_t secs) { return floor_div(saturating_add(secs, 30), 60); }

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = trim_white(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

const Client* find_client(const std::vector<Client>& clients, int64_t id) {
    for (const Client& c : clients)
        if (c.id == id) return &c;
    return nullptr;
}

std::expected<std::vector<Segment>, std::string> confirmed_segments(
    std::string_view org_id, const std::vector<ActivitySample>& samples,
    const std::vector<Client>& clients) {
    std::vector<Segment> out;
    for (const ActivitySample& s : samples) {
        if (!s.confirmed || !s.client_id) continue;
        const Client* client = find_client(clients, *s.client_id);
        if (!client) return std::unexpected("A client on this day is missing");
        Segment seg;
        if (client->non_billable) {
            seg.key = std::string(kNonBillablePrefix) + *client->non_billable;
        } else {
            if (!client->remote_id || client->org_id != org_id)
                return std::unexpected(client->name +
                                       " is not one of your business's clients. Put that time "
                                       "against one of its clients instead.");
            seg.key = *client->remote_id;
            seg.job = s.project_id;
        }
        seg.note = trimmed_or_none(s.note);
        seg.kind = trimmed_or_none(s.activity_type);
        seg.start = s.start;
        seg.end = s.end;
        out.push_back(std::move(seg));
    }
    return out;
}

std::vector<Segment> merge_close(const std::vector<Segment>& sorted) {
    std::vector<Segment> merged;
    for (const Segment& seg : sorted) {
        if (!merged.empty()) {
            Segment& last = merged.back();
            if (seg.key == last.key && seg.job == last.job && seg.note == last.note &&
                seg.kind == last.kind && saturating_sub(seg.start, last.end) <= kJoinGapSecs) {
                last.end = std::max(last.end, seg.end);
                continue;
            }
        }
        merged.push_back(seg);
    }
    return merged;
}

struct Lines {
    nlohmann::json entries = nlohmann::json::array();
    int64_t assigned = 0;
};

Lines timed_lines(const std::vector<Segment>& merged, int64_t day_start) {
    Lines out;
    int64_t last = 0;
    for (const Segment& seg : merged) {
        const int64_t start_min =
            std::max(rounded_minutes(saturating_sub(seg.start, day_start)), last);
        const int64_t end_min = std::clamp(rounded_minutes(saturating_sub(seg.end, day_start)),
                                           int64_t{0}, kLastMinute);
        if (end_min <= start_min) continue;
        const int64_t minutes = end_min - start_min;
        out.entries.push_back(write_day_entry(seg.key, seg.job, minutes, seg.note, seg.kind,
                                              std::pair{start_min, end_min}));
        out.assigned += minutes;
        last = end_min;
    }
    return out;
}

// One line per (client, job) without clock times, for days too fragmented
// to send line by line.
std::expected<Lines, std::string> grouped_lines(const std::vector<Segment>& sorted) {
    struct Group {
        int64_t secs = 0;
        std::optional<std::string> note;
        std::optional<std::string> kind;
    };
    // std::optional orders "no job" before any job; std::string compares bytes unsigned.
    std::map<std::pair<std::string, std::optional<std::string>>, Group> groups;
    for (const Segment& seg : sorted) {
        Group& g = groups[{seg.key, seg.job}];
        g.secs = saturating_add(g.secs, saturating_sub(seg.end, seg.start));
        if (!g.note) g.note = seg.note;
        if (!g.kind) g.kind = seg.kind;
    }
    Lines out;
    for (const auto& [id, g] : groups) {
        const int64_t minutes = rounded_minutes(g.secs);
        if (minutes <= 0) continue;
        out.entries.push_back(
            write_day_entry(id.first, id.second, minutes, g.note, g.kind, std::nullopt));
        out.assigned = saturating_add(out.assigned, minutes);
    }
    if (out.entries.size() > kMaxLines)
        return std::unexpected("Too many separate lines for one day");
    return out;
}

}  // namespace

nlohmann::json write_day_entry(std::string_view key, const std::optional<std::string>& job,
                               int64_t minutes, const std::optional<std::string>& note,
                               const std::optional<std::string>& kind_of_work,
                               std::optional<std::pair<int64_t, int64_t>> times) {
    nlohmann::json entry = nlohmann::json::object();
    if (kind_of_work) entry["activityType"] = *kind_of_work;
    if (key.starts_with(kNonBillablePrefix))
        entry["nonBillableType"] = std::string(key.substr(kNonBillablePrefix.size()));
    else
        entry["clientId"] = std::string(key);
    entry["minutes"] = minutes;
    if (note) entry["note"] = std::string(truncate_code_points(*note, kMaxNoteChars));
    if (job) entry["projectId"] = *job;
    if (times) {
        entry["start"] = minute_text(times->first);
        entry["end"] = minute_text(times->second);
    }
    return entry;
}

std::expected<nlohmann::json, std::string> build_day_payload(
    std::string_view org_id, std::string_view date, int64_t day_start,
    const std::vector<ActivitySample>& samples, const std::vector<Client>& clients) {
    auto segments = confirmed_segments(org_id, samples, clients);
    if (!segments) return std::unexpected(segments.error());
    std::stable_sort(segments->begin(), segments->end(),
                     [](const Segment& a, const Segment& b) { return a.start < b.start; });

    Lines lines = timed_lines(merge_close(*segments), day_start);
    if (lines.entries.size() > kMaxLines) {
        auto grouped = grouped_lines(*segments);
        if (!grouped) return std::unexpected(grouped.error());
        lines = std::move(*grouped);
    }
    if (lines.assigned > kMaxDayMinutes)
        return std::unexpected("That is more than 24 hours for one day. Check the times.");

    int64_t noted_secs = 0;
    for (const ActivitySample& s : samples)
        noted_secs = saturating_add(noted_secs, saturating_sub(s.end, s.start));
    const int64_t noted = rounded_minutes(noted_secs);

    nlohmann::json payload = nlohmann::json::object();
    payload["orgId"] = std::string(org_id);
    payload["date"] = std::string(date);
    payload["entries"] = std::move(lines.entries);
    payload["notedMinutes"] = std::max(noted, lines.assigned);
    payload["assignedMinutes"] = lines.assigned;
    return payload;
}

std::string payload_text(const nlohmann::json& payload) { return dump_json(payload); }

std::string payload_hash(const nlohmann::json& payload) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, fnv1a64(payload_text(payload)));
    return buf;
}

}  // namespace tidemark
