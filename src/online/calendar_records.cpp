#include "online/calendar_records.hpp"

namespace tidemark {

std::string calendar_status_json(const CalendarStatus& status) {
    JsonWriter w;
    w.begin_object()
        .field("available", status.available)
        .field("connected", status.connected)
        .field("email", status.email)
        .field("expired", status.expired)
        .end_object();
    return w.take();
}

std::string meetings_json(const std::vector<Meeting>& meetings) {
    JsonWriter w;
    w.begin_array();
    for (const Meeting& m : meetings) {
        w.begin_object()
            .field("id", m.id)
            .field("title", m.title)
            .field("start", m.start)
            .field("end", m.end)
            .field("online", m.online)
            .field("suggestedClientId", m.suggested_client_id)
            .end_object();
    }
    w.end_array();
    return w.take();
}

}  // namespace tidemark
