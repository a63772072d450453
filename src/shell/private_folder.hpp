// The folder for the program's own sockets: one only this user can reach.
//
// Under $XDG_RUNTIME_DIR when the desktop gives one, else inside the data
// folder; when neither fits in a socket's address (108 bytes, with room for
// the socket's own name), a folder of this user's own in /tmp, under a
// fixed name. A folder someone else owns, a link in its place or a path too
// long for a socket is passed over for the next place. Should another
// account hold the fixed name, a fresh folder with a random name is made in
// /tmp instead, and its name recorded in the data folder, where the next
// start finds it again (and checks it as it checks every place); the record
// is read only when it is a plain file, and never waited for. So no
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

// Records `made`, a folder of a new name this start made in `short_base`
// because another account holds the fixed name, in `data_folder` for the
// next start, and gives it; unless another start has just recorded a folder
// of this user's own there: then `made` is removed and that folder is
// given, so starts at the same moment share one folder and leave no other
// behind. A record that cannot be written leaves `made` unrecorded.
std::filesystem::path record_socket_folder(const std::filesystem::path& data_folder,
                                           const std::filesystem::path& short_base,
                                           const std::filesystem::path& made);

// True when `folder` is a real folder (no link) owned by this user, made
// 0700 if it was looser.
bool make_private(const std::filesystem::path& folder);

}  // namespace tidemark::shell
