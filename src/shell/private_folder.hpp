// The folder for the program's own sockets: one only this user can reach.
//
// Under $XDG_RUNTIME_DIR when the desktop gives one, else inside the data
// folder; when neither fits in a socket's address (108 bytes, with room for
// the socket's own name), a folder of this user's own in /tmp, under a
// fixed name. A folder someone else owns, a link in its place or a path too
// long for a socket is passed over for the next place. Should another
// account hold the fixed name, a fresh folder with a random name is made in
// /tmp instead, and its name recorded in the data folder, where the next
// start finds it again (and checks it as it checks every place). So no
// other user's file can stop the program from starting. The folder is made
// 0700 when it is ours and looser. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tidemark::shell {

// The private folder for `data_folder`, created when missing; or the sentence
// saying why no place would do. `short_base` is where the last, short places
// are made (tests point it elsewhere).
std::expected<std::filesystem::path, std::string> private_socket_folder(
    const std::filesystem::path& data_folder, const std::filesystem::path& short_base = "/tmp");

// True when `folder` is a real folder (no link) owned by this user, made
// 0700 if it was looser.
bool make_private(const std::filesystem::path& folder);

}  // namespace tidemark::shell
