// Where the program keeps its data: $XDG_DATA_HOME (else ~/.local/share)
// joined with the identifier. Tests point XDG_DATA_HOME elsewhere.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tidemark::shell {

// The data folder's path, or a sentence saying why there is none.
std::expected<std::filesystem::path, std::string> data_folder_path();

// Creates the folder with every missing parent, private to the user (0700,
// an existing folder made so too).
std::expected<void, std::string> create_data_folder(const std::filesystem::path& folder);

}  // namespace tidemark::shell
