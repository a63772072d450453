// The bodies of the company sign-on commands. Only the dispatcher's table
// refers to them.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

std::string sso_discover(const Call& call);
// Waits for the browser for up to five minutes: a task, never run on the
// thread that delivers the page's messages.
std::string sso_sign_in(const Call& call);
std::string sso_cancel(const Call& call);

}  // namespace tidemark::commands
