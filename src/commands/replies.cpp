#include "commands/replies.hpp"

namespace tidemark {

void write_json(JsonWriter& w, const DayStatus& status) {
    w.begin_object()
        .field("consented", status.consented)
        .field("pausedUntil", status.paused_until)
        .field("running", status.running)
        .field("notedSecsToday", status.noted_secs_today)
        .field("needsSignIn", status.needs_sign_in);
    // Written only when there is one, so the usual reply keeps its keys.
    if (status.problem) w.field("problem", *status.problem);
    w.end_object();
}

void write_json(JsonWriter& w, const NowOn& now) {
    w.begin_object().field("state", now.state).field("clientName", now.client_name).end_object();
}

std::string reply_json(int64_t n) { return std::to_string(n); }
std::string reply_json(bool b) { return b ? "true" : "false"; }

}  // namespace tidemark
