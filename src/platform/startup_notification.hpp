// The desktop's startup notification, the other side of a desktop entry's
// StartupNotify=true: a launcher hands the program an id (in
// DESKTOP_STARTUP_ID) and shows a busy pointer until a message naming that id
// says the start is over. Qt sends it when the window of the process it was
// given to is shown; a start that only brings forward the window of a copy
// already running sends it itself, here.
//
// Safe from any thread: each call opens and closes its own connection.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

// "remove: ID=<id>", the value quoted (with `"` and `\` escaped) when it
// holds a space, a quote or a backslash.
std::string startup_remove_message(std::string_view id);

// A message as the display carries it: pieces of 20 bytes, the text ended
// by a NUL and the last piece padded with NULs.
std::vector<std::array<char, 20>> startup_message_pieces(std::string_view message);

// Sends the "remove" message for `id` on the display the environment names;
// does nothing for an empty id or when there is no display.
void complete_startup(std::string_view id);

}  // namespace tidemark
