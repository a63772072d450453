#include "shell/data_folder.hpp"

#include <cstdlib>

#include "platform/private_files.hpp"
#include "shell/app_config.hpp"

namespace tidemark::shell {

std::expected<std::filesystem::path, std::string> data_folder_path() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / kIdentifier;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) {
        return std::unexpected("The data folder cannot be found: HOME is not set.");
    }
    return std::filesystem::path(home) / ".local" / "share" / kIdentifier;
}

std::expected<void, std::string> create_data_folder(const std::filesystem::path& folder) {
    return make_private_folder(folder);
}

}  // namespace tidemark::shell
