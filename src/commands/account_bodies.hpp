// The bodies of the account, business, sending, live-sharing and feedback
// commands. Only the dispatcher's table refers to them.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

std::string clients(const Call& call);
std::string clients_left_out(const Call& call);
std::string add_client(const Call& call);
std::string create_client(const Call& call);
std::string account_info(const Call& call);
std::string send_code(const Call& call);
std::string verify_code(const Call& call);
std::string choose_business(const Call& call);
std::string sign_out(const Call& call);
std::string send_state(const Call& call);
std::string send_day(const Call& call);
std::string send_feedback(const Call& call);
std::string live_shared(const Call& call);
std::string set_live_sharing(const Call& call);

}  // namespace tidemark::commands
