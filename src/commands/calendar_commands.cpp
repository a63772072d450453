#include "commands/calendar_commands.hpp"

#include "engine/engine.hpp"
#include "online/calendar_connect.hpp"
#include "online/google_calendar.hpp"
#include "online/meetings.hpp"
#include "online/microsoft_calendar.hpp"
#include "platform/token_protection.hpp"

namespace tidemark::commands {

std::string calendar_status(const Call& call) {
    return calendar_status_json(microsoft_calendar_status(call.engine()));
}

// The browser flows share one cancel flag: starting one clears a cancel
// given before it, so that it does not stop the new flow.
std::string calendar_connect(const Call& call) {
    Engine& engine = call.engine();
    std::atomic<bool>& cancel = call.sso_cancel();
    const BrowserOpener opener = call.browser();
    cancel.store(false);
    return calendar_status_json(take(microsoft_connect_task(engine, opener, cancel)));
}

std::string calendar_disconnect(const Call& call) {
    Engine& engine = call.engine();
    take(disconnect_microsoft_calendar(engine));
    return calendar_status_json(microsoft_calendar_status(engine));
}

std::string google_status(const Call& call) {
    return calendar_status_json(google_calendar_status(call.engine()));
}

std::string google_connect(const Call& call) {
    Engine& engine = call.engine();
    std::atomic<bool>& cancel = call.sso_cancel();
    const BrowserOpener opener = call.browser();
    cancel.store(false);
    return calendar_status_json(take(google_connect_task(engine, opener, cancel)));
}

std::string google_disconnect(const Call& call) {
    Engine& engine = call.engine();
    take(disconnect_google_calendar(engine));
    return calendar_status_json(google_calendar_status(engine));
}

std::string calendar_meetings(const Call& call) {
    Engine& engine = call.engine();
    const int64_t day_start = call.integer("dayStart");
    return meetings_json(
        take(calendar_meetings_task(engine, user_token_protection(), day_start, call.offset())));
}

}  // namespace tidemark::commands
