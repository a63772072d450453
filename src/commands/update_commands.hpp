// The two update commands: the banner's check for a newer release and its
// "Update and restart".
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::update {
struct UpdateInfo;
}

namespace tidemark::commands {

// The found release as {"version", "notes"}, or null; never refused.
std::string check_update(const Call& call);
// Installs the found release and ends the program (answering null); refused
// with the updater's sentence when nothing waits or the install failed.
std::string install_update(const Call& call);

// {"version":..., "notes":[...]}, keys in that order.
std::string write_update_info(const update::UpdateInfo& info);

}  // namespace tidemark::commands
