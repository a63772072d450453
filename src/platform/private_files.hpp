// Keeping the program's folders and files private to the user who runs it:
// what it keeps (window titles, web addresses, the sign-in key) must not be
// readable by other local users. Folders are 0700 and files 0600, whether
// this program made them or an older build made them looser.
//
// Plain functions over paths; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tidemark {

// The folder that could not be made, and the errno that said why.
struct FolderNotMade {
    std::filesystem::path folder;
    int err = 0;
};

// Makes `folder` and every missing parent, each new one 0700; folders that
// exist are left as they are.
std::expected<void, FolderNotMade> make_missing_folders(const std::filesystem::path& folder);

// Makes `folder` and every missing parent (each new one 0700), then sets
// `folder` itself to 0700. A sentence when it cannot be had.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when it is missing; sets an existing
// regular file to 0600. A sentence when neither can be done.
std::expected<void, std::string> make_private_file(const std::filesystem::path& file);

// Sets `file` to 0600 when it exists; a missing file is fine.
std::expected<void, std::string> tighten_file(const std::filesystem::path& file);

}  // namespace tidemark
