#include "commands/bodies.hpp"
#include "commands/replies.hpp"
#include "engine/engine.hpp"

namespace tidemark::commands {

std::string day_view(const Call& call) {
    Engine& engine = call.engine();
    int64_t day_start = call.integer("dayStart");
    // The stretch being tracked is written out first so the view shows it up
    // to this moment; the view is worth answering even when that fails.
    (void)engine.flush_open_session(call.now());
    return reply_json(take(engine.day_view(day_start, call.offset())));
}

std::string week_view(const Call& call) {
    Engine& engine = call.engine();
    return reply_json(take(engine.week_view(call.integer("weekStart"))));
}

std::string block_detail(const Call& call) {
    Engine& engine = call.engine();
    int64_t from = call.integer("from");
    int64_t to = call.integer("to");
    return reply_json(take(engine.block_detail(from, to)));
}

std::string search_days(const Call& call) {
    Engine& engine = call.engine();
    return reply_json(take(engine.search(call.text("query"))));
}

std::string recycle_bin(const Call& call) { return reply_json(take(call.engine().recycle_bin())); }

}  // namespace tidemark::commands
