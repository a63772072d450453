#include "shell/data_folder.hpp"

#include <cstdlib>
#include <system_error>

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
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected("The data folder " + folder.string() +
                               " could not be created: " + ec.message() + ".");
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected("The data folder " + folder.string() + " is not a folder.");
    }
    return {};
}

}  // namespace tidemark::shell
