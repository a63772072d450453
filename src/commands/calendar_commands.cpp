#include "commands/calendar_commands.hpp"

#include "engine/engine.hpp"
#include "online/google_calendar.hpp"
#include "online/meetings.hpp"
#include "online/microsoft_calendar.hpp"
#include "platform/token_protection.hpp"

namespace tidemark::commands {

std::string calendar_status(const Call& call) {
    return calendar_status_json(microsoft_calendar_status(call.engine()));
}

std::string calendar_disconnect(const Call& call) {
    Engine& engine = call.engine();
    take(disconnect_microsoft_calendar(engine));
    return calendar_status_json(microsoft_calendar_status(engine));
}

std::string google_status(const Call& call) {
    return calendar_status_json(google_calendar_status(call.engine()));
}

std::string google_disconnect(const Call& call) {
    Engine& engine = call.engine();
    take(disconnect_google_calendar(engine));
    return calendar_status_json(google_calendar_status(engine));
}

std::string calendar_meetings(const Call& call) {
    Engine& engine = call.engine();
    const int64_t day_start = call.integer("dayStart");
    return meetings_json(take(calendar_meetings_task(engine, user_token_protection(), day_start)));
}

}  // namespace tidemark::commands
