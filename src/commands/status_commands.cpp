#include <cstdlib>

#include "base/text.hpp"
#include "commands/bodies.hpp"
#include "commands/replies.hpp"
#include "engine/engine.hpp"
#include "online/google_calendar.hpp"
#include "online/live_flow.hpp"
#include "online/microsoft_calendar.hpp"
#include "platform/autostart.hpp"

namespace tidemark::commands {
namespace {

// The status of the day holding this moment, with the time and the offset
// read afresh.
std::string status_now(const Call& call, Engine& engine) {
    Today today = call.today();
    return reply_json(take(engine.status(today.now, today.day_start)));
}

// Present means set to any text, the empty text included; a value that is
// not text counts as absent.
bool autostart_refused() {
    const char* value = std::getenv("TIDEMARK_NO_AUTOSTART");
    return value && is_valid_utf8(value);
}

std::optional<PauseLength> pause_length(std::string_view choice) {
    if (choice == "10min") return PauseLength::TenMinutes;
    if (choice == "1hour") return PauseLength::OneHour;
    if (choice == "tomorrow") return PauseLength::UntilTomorrow;
    return std::nullopt;
}

}  // namespace

std::string get_status(const Call& call) { return status_now(call, call.engine()); }

std::string accept_consent(const Call& call) {
    Engine& engine = call.engine();
    take(engine.accept_consent(call.now()));
    if (Autostart* autostart = call.autostart(); autostart && !autostart_refused()) {
        // Start at login is a convenience: the answer is the status either way.
        (void)autostart->enable();
    }
    return status_now(call, engine);
}

std::string pause(const Call& call) {
    Engine& engine = call.engine();
    auto length = pause_length(call.text("choice"));
    if (!length) throw Refusal{"Unknown pause length"};
    Today today = call.today();
    take(engine.pause(*length, today.now, today.offset));
    return status_now(call, engine);
}

std::string resume(const Call& call) {
    Engine& engine = call.engine();
    take(engine.resume());
    return status_now(call, engine);
}

std::string delete_today(const Call& call) {
    Engine& engine = call.engine();
    Today today = call.today();
    take(engine.delete_day(today.day_start, today.now));
    return status_now(call, engine);
}

std::string delete_everything(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    // What the business and the calendars hold is withdrawn first, but none
    // of it may keep the data here from going: offline, refused or failed,
    // the deletion goes on. The calendars are only forgotten; nothing is
    // revoked at their providers.
    (void)clear_live(engine, api);
    auto microsoft = disconnect_microsoft_calendar(engine);
    auto google = disconnect_google_calendar(engine);
    take(engine.delete_everything(call.now()));
    // A calendar token that could not be deleted is still on this computer:
    // that is no success, even though the tracked data is gone.
    take(microsoft);
    take(google);
    return status_now(call, engine);
}

std::string get_reminder(const Call& call) {
    return reply_json(take(call.engine().reminder_secs()));
}

std::string set_reminder(const Call& call) {
    Engine& engine = call.engine();
    take(engine.set_reminder_secs(call.integer("secs")));
    return reply_json(take(engine.reminder_secs()));
}

std::string get_welcome_back(const Call& call) {
    return reply_json(take(call.engine().welcome_back_on()));
}

std::string set_welcome_back(const Call& call) {
    Engine& engine = call.engine();
    return reply_json(take(engine.set_welcome_back(call.on_off("on"))));
}

std::string pending_return(const Call& call) {
    Engine& engine = call.engine();
    int64_t now = call.now();
    int64_t offset = call.offset_at(now);
    return reply_json(take(engine.pending_return(now, offset)));
}

std::string now_on(const Call& call) {
    Engine& engine = call.engine();
    const int64_t t = call.now();
    CurrentActivity now = take(engine.now_on(t, call.offset_at(t)));
    NowOn reply;
    switch (now.kind) {
        case CurrentActivity::Kind::Off:
            reply.state = "off";
            break;
        case CurrentActivity::Kind::Paused:
            reply.state = "paused";
            break;
        case CurrentActivity::Kind::Away:
            reply.state = "away";
            break;
        case CurrentActivity::Kind::OnClient: {
            // A client deleted since the rule named it shows as away.
            reply.state = "away";
            for (const Client& client : take(engine.client_rows())) {
                if (client.id == now.client_id) {
                    reply.state = "client";
                    reply.client_name = client.name;
                    break;
                }
            }
            break;
        }
    }
    return reply_json(reply);
}

std::string dismiss_return(const Call& call) {
    take(call.engine().dismiss_return());
    return kNullReply;
}

}  // namespace tidemark::commands
