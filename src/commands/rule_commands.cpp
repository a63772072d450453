#include "commands/rule_commands.hpp"

#include "base/json.hpp"
#include "commands/replies.hpp"
#include "commands/rule_replies.hpp"
#include "engine/engine.hpp"

namespace tidemark::commands {
namespace {

constexpr int64_t kHistoryDays = 14;

}  // namespace

std::string list_rules(const Call& call) {
    return rule_list_reply(take(call.engine().list_rules()));
}

std::string save_rule(const Call& call) {
    Engine& engine = call.engine();
    return rule_list_reply(take(engine.save_rule(call.rule("rule"))));
}

std::string delete_rule(const Call& call) {
    Engine& engine = call.engine();
    take(engine.delete_rule(call.integer("id")));
    return kNullReply;
}

std::string enable_rule(const Call& call) {
    Engine& engine = call.engine();
    const int64_t id = call.integer("id");
    const bool on = call.on_off("on");
    return rule_list_reply(take(engine.enable_rule(id, on)));
}

std::string move_rule(const Call& call) {
    Engine& engine = call.engine();
    const int64_t id = call.integer("id");
    const bool up = call.on_off("up");
    return rule_list_reply(take(engine.move_rule(id, up)));
}

std::string set_rule_client(const Call& call) {
    Engine& engine = call.engine();
    const int64_t id = call.integer("id");
    const int64_t client = call.integer("clientId");
    take(engine.set_rule_client(id, client));
    return kNullReply;
}

std::string preview_rule(const Call& call) {
    Engine& engine = call.engine();
    const Rule rule = call.rule("rule");
    const Today today = call.today();
    return rule_preview_reply(take(engine.preview_rule(rule, today.day_start, today.offset)));
}

std::string propose_rules(const Call& call) {
    Engine& engine = call.engine();
    const int64_t day_start = call.integer("dayStart");
    const std::vector<Range> ranges = call.ranges("ranges");
    const int64_t client = call.integer("clientId");
    return rule_proposals_reply(
        take(engine.propose_rules(day_start, call.offset(), ranges, client)));
}

std::string accept_rule(const Call& call) {
    Engine& engine = call.engine();
    const int64_t day_start = call.integer("dayStart");
    const std::string kind = call.text("kind");
    const std::string pattern = call.text("pattern");
    const int64_t client = call.integer("clientId");
    return reply_json(take(engine.accept_rule(day_start, call.offset(), kind, pattern, client)));
}

std::string apply_rules_to_past(const Call& call) {
    Engine& engine = call.engine();
    const int64_t days = call.integer("days");
    const bool dry_run = call.on_off("dryRun");
    const Today today = call.today();
    return apply_past_reply(
        take(engine.apply_rules_to_past(today.day_start, today.offset, days, dry_run)));
}

std::string suggest_rules_from_history(const Call& call) {
    Engine& engine = call.engine();
    const Today today = call.today();
    return rule_suggestions_reply(
        take(engine.suggest_rules_from_history(today.day_start, today.offset, kHistoryDays)));
}

std::string export_rules(const Call& call) {
    return json_quote(take(call.engine().export_rules()));
}

std::string import_rules(const Call& call) {
    Engine& engine = call.engine();
    return import_result_reply(take(engine.import_rules(call.text("text"))));
}

}  // namespace tidemark::commands
