// The command bodies, one function per command, grouped in files by what
// they serve. Only the dispatcher's table refers to them.
#pragma once

#include <string>

#include "commands/call.hpp"

namespace tidemark::commands {

// Status, consent, pause, reminder, welcome back and deleting.
std::string get_status(const Call& call);
std::string accept_consent(const Call& call);
std::string pause(const Call& call);
std::string resume(const Call& call);
std::string get_reminder(const Call& call);
std::string set_reminder(const Call& call);
std::string get_welcome_back(const Call& call);
std::string set_welcome_back(const Call& call);
std::string pending_return(const Call& call);
std::string dismiss_return(const Call& call);
std::string now_on(const Call& call);
std::string delete_today(const Call& call);
std::string delete_everything(const Call& call);

// Days, weeks, block details, search and the recycle bin.
std::string day_view(const Call& call);
std::string week_view(const Call& call);
std::string block_detail(const Call& call);
std::string search_days(const Call& call);
std::string recycle_bin(const Call& call);

// Edits of a day.
std::string assign(const Call& call);
std::string clear_assignment(const Call& call);
std::string delete_sessions(const Call& call);
std::string restore_session(const Call& call);
std::string empty_recycle_bin(const Call& call);
std::string accept_suggestions(const Call& call);
std::string confirm_day(const Call& call);
std::string set_block_note(const Call& call);
std::string add_time(const Call& call);
std::string add_meeting(const Call& call);

}  // namespace tidemark::commands
