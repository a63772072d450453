// The rule commands: each reads its arguments, makes one Engine call and
// answers its reply record (or null), or the Engine's refusal unchanged.
// Only the dispatcher's table refers to them.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

std::string list_rules(const Call& call);
std::string save_rule(const Call& call);
std::string delete_rule(const Call& call);
std::string enable_rule(const Call& call);
std::string move_rule(const Call& call);
std::string set_rule_client(const Call& call);
std::string preview_rule(const Call& call);
std::string propose_rules(const Call& call);
std::string accept_rule(const Call& call);
std::string apply_rules_to_past(const Call& call);
std::string suggest_rules_from_history(const Call& call);
std::string export_rules(const Call& call);
std::string import_rules(const Call& call);

}  // namespace tidemark::commands
