// The commands about programs and the small window: display names and icons
// of programs, the list of programs never noted, and switching the window
// between its normal and small forms. Only the dispatcher's table refers to
// them.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

std::string program_names(const Call& call);
std::string program_icons(const Call& call);
std::string ignored_programs(const Call& call);
std::string ignore_program(const Call& call);
std::string unignore_program(const Call& call);
std::string enter_mini(const Call& call);
std::string exit_mini(const Call& call);

}  // namespace tidemark::commands
