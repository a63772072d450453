#include "commands/bodies.hpp"
#include "commands/replies.hpp"
#include "engine/engine.hpp"

namespace tidemark::commands {
namespace {

// Time given to a client by hand or from a meeting: the same edit, told
// apart by the program its new stretches carry and their title.
std::string add_time_as(const Call& call, std::string_view program, bool with_title) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    int64_t from = call.integer("from");
    int64_t to = call.integer("to");
    int64_t client_id = call.integer("clientId");
    std::optional<std::string> project_id = call.optional_text("projectId");
    std::string title = with_title ? call.text("title") : std::string();
    std::string note = call.text("note");
    std::string activity_type = call.text("activityType");
    return reply_json(
        take(engine.add_time(day_start, call.offset(), from, to, client_id, project_id, note,
                             activity_type, call.now(), program, title)));
}

// An edit of the stretches of a day that start in [from, to).
std::string edit_span(const Call& call,
                      EngineResult<DayView> (Engine::*edit)(int64_t, int64_t, int64_t, int64_t)) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    int64_t from = call.integer("from");
    int64_t to = call.integer("to");
    return reply_json(take((engine.*edit)(day_start, call.offset(), from, to)));
}

}  // namespace

std::string assign(const Call& call) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    std::vector<Range> ranges = call.ranges("ranges");
    int64_t client_id = call.integer("clientId");
    std::optional<std::string> project_id = call.optional_text("projectId");
    return reply_json(take(engine.assign(day_start, call.offset(), ranges, client_id, project_id)));
}

std::string clear_assignment(const Call& call) {
    return edit_span(call, &Engine::clear_assignment);
}

std::string delete_sessions(const Call& call) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    std::vector<Range> ranges = call.ranges("ranges");
    return reply_json(take(engine.delete_ranges(day_start, call.offset(), ranges, call.now())));
}

std::string restore_session(const Call& call) { return edit_span(call, &Engine::restore_sessions); }

std::string empty_recycle_bin(const Call& call) {
    return reply_json(take(call.engine().empty_recycle_bin()));
}

std::string accept_suggestions(const Call& call) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    std::optional<int64_t> client_id = call.optional_integer("clientId");
    return reply_json(take(engine.accept_suggestions(day_start, call.offset(), client_id)));
}

std::string confirm_day(const Call& call) {
    Engine& engine = call.engine();
    return reply_json(take(engine.confirm_day(call.integer("dayStart"), call.offset())));
}

std::string set_block_note(const Call& call) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    int64_t from = call.integer("from");
    int64_t to = call.integer("to");
    std::string note = call.text("note");
    std::string activity_type = call.text("activityType");
    return reply_json(
        take(engine.set_block_note(day_start, call.offset(), from, to, note, activity_type)));
}

std::string add_time(const Call& call) { return add_time_as(call, kAddedByHandProgram, false); }

std::string add_meeting(const Call& call) { return add_time_as(call, kCalendarProgram, true); }

}  // namespace tidemark::commands
