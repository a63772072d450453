#include "online/meetings.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "engine/editing.hpp"
#include "online/calendar_account.hpp"
#include "online/calendar_config.hpp"
#include "online/google_calendar.hpp"
#include "online/microsoft_calendar.hpp"

namespace tidemark {

bool same_calendar_event(const Meeting& a, const Meeting& b) {
    if (a.start != b.start || a.end != b.end || a.title.size() != b.title.size()) return false;
    for (size_t i = 0; i < a.title.size(); ++i) {
        if (ascii_lower(a.title[i]) != ascii_lower(b.title[i])) return false;
    }
    return true;
}

MeetingsResult merge_meetings(const std::vector<MeetingsResult>& results) {
    std::vector<Meeting> all;
    const std::string* first_error = nullptr;
    bool any_list = false;
    for (const MeetingsResult& result : results) {
        if (result) {
            any_list = true;
            all.insert(all.end(), result->begin(), result->end());
        } else if (!first_error) {
            first_error = &result.error();
        }
    }
    if (!any_list) {
        return std::unexpected(first_error ? *first_error : std::string(kCalendarNotConnected));
    }
    std::stable_sort(all.begin(), all.end(), [](const Meeting& a, const Meeting& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.title < b.title;
    });
    std::vector<Meeting> kept;
    for (Meeting& m : all) {
        if (!kept.empty() && same_calendar_event(kept.back(), m)) continue;
        kept.push_back(std::move(m));
    }
    return kept;
}

MeetingsResult calendar_meetings_task(Engine& engine, TokenProtection& protection,
                                      int64_t day_start, int64_t offset) {
    if (auto end = day_end_of(day_start); !end) return std::unexpected(end.error());
    std::vector<MeetingsResult> results;
    if (calendar_status(engine, CalendarKind::microsoft, true).connected) {
        auto http = microsoft_http();
        if (!http) return std::unexpected(http.error());
        results.push_back(fetch_microsoft_meetings(engine, protection, **http,
                                                   microsoft_client_id(), day_start, offset));
    }
    if (calendar_status(engine, CalendarKind::google, true).connected) {
        auto http = google_http();
        if (!http) return std::unexpected(http.error());
        results.push_back(fetch_google_meetings(engine, protection, **http, google_client_id(),
                                                google_client_secret(), day_start, offset));
    }
    return merge_meetings(results);
}

}  // namespace tidemark
