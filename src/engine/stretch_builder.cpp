#include "engine/stretch_builder.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "capture/location_key.hpp"
#include "capture/private_title.hpp"

namespace tidemark {

namespace {

struct Identity {
    std::string program;
    std::string title;
    std::optional<std::string> place;
    bool is_private = false;
};

bool is_excluded(const Tracker& tracker, std::string_view program) {
    if (tracker.excluded_lower.empty()) return false;
    const std::string lower = to_lower_full(program);
    return std::ranges::find(tracker.excluded_lower, lower) != tracker.excluded_lower.end();
}

Identity identity_of(const Tracker& tracker, const ForegroundSample& sample,
                     std::optional<int64_t> hint) {
    if (is_excluded(tracker, sample.program) || sample.is_private ||
        is_private_title(sample.title)) {
        return {std::string(kPrivateProgram), "", std::nullopt, true};
    }
    std::optional<std::string> place;
    if (hint) {
        place = hint_place(*hint);
    } else if (sample.location) {
        place = normalize_location(*sample.location);
    }
    return {sample.program, sample.title, std::move(place), false};
}

FinishedSession finished(const OpenSession& open, int64_t start, int64_t end) {
    return {open.program, open.title, open.place, start, end, open.is_private};
}

void open_stretch(Tracker& tracker, Identity id, int64_t now) {
    tracker.open = OpenSession{
        std::move(id.program), std::move(id.title), std::move(id.place), now, now, id.is_private};
    tracker.last_seen = now;
}

}  // namespace

std::string hint_place(int64_t client_id) { return "hint:" + std::to_string(client_id); }

std::optional<FinishedSession> end_open_session(Tracker& tracker, int64_t now) {
    if (!tracker.open) return std::nullopt;
    OpenSession open = std::move(*tracker.open);
    tracker.open.reset();
    // A clock put back before the last sighting still ends the stretch there.
    const int64_t end =
        std::min(std::max(now, tracker.last_seen), tracker.last_seen + tracker.values.sample_secs);
    if (end <= open.start) return std::nullopt;
    return finished(open, open.start, end);
}

std::optional<FinishedSession> take_open_piece(Tracker& tracker, int64_t now) {
    if (!tracker.open || now - tracker.last_seen > tracker.values.gap_secs) return std::nullopt;
    OpenSession& open = *tracker.open;
    const int64_t end = std::min(now, tracker.last_seen + tracker.values.sample_secs);
    if (end <= open.start) return std::nullopt;
    FinishedSession piece = finished(open, open.start, end);
    open.start = end;
    return piece;
}

std::vector<FinishedSession> track_sample(Tracker& tracker, const ForegroundSample& sample,
                                          std::optional<int64_t> hint) {
    const int64_t now = sample.time;
    std::vector<FinishedSession> out;
    auto keep = [&](std::optional<FinishedSession> piece) {
        if (piece) out.push_back(std::move(*piece));
    };

    // The clock went back: the open stretch ends at its last sighting and a
    // new one starts, so that no later time is credited before its start.
    if (tracker.open && (now < tracker.open->start || now < tracker.last_seen)) {
        keep(end_open_session(tracker, tracker.last_seen));
    }
    if (tracker.values.idle_secs >= 0 &&
        sample.idle_secs >= static_cast<uint64_t>(tracker.values.idle_secs)) {
        keep(end_open_session(tracker, now));
        return out;
    }
    if (tracker.open && now - tracker.last_seen > tracker.values.gap_secs) {
        keep(end_open_session(tracker, now));
    }
    Identity id = identity_of(tracker, sample, hint);
    if (!tracker.open) {
        open_stretch(tracker, std::move(id), now);
        return out;
    }
    OpenSession& open = *tracker.open;
    if (open.program == id.program && open.title == id.title && open.place == id.place) {
        tracker.last_seen = now;
        if (now - open.start >= tracker.values.chunk_secs) {
            out.push_back(finished(open, open.start, now));
            open_stretch(tracker, std::move(id), now);
        }
        return out;
    }
    if (now > open.start) out.push_back(finished(open, open.start, now));
    open_stretch(tracker, std::move(id), now);
    return out;
}

}  // namespace tidemark
