// The calendar commands: each calendar's status, connect and disconnect, and
// the meetings of a day from both. Only the dispatcher's table refers to
// them. The connects and the meetings wait on the network and run as tasks.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

std::string calendar_status(const Call& call);
std::string calendar_connect(const Call& call);
std::string calendar_disconnect(const Call& call);
std::string google_status(const Call& call);
std::string google_connect(const Call& call);
std::string google_disconnect(const Call& call);
std::string calendar_meetings(const Call& call);

}  // namespace tidemark::commands
