#include "shell/private_folder.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/app_config.hpp"

namespace tidemark::shell {
namespace {

// Room left in a socket address for the socket's own name.
constexpr size_t kSocketNameRoom = 40;

}  // namespace

bool make_private(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

std::expected<std::filesystem::path, std::string> private_socket_folder(
    const std::filesystem::path& data_folder, const std::filesystem::path& short_base) {
    std::vector<std::filesystem::path> places;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) {
        places.push_back(std::filesystem::path(runtime) / kIdentifier);
    }
    places.push_back(data_folder / "run");
    // One per user, whatever the data folder: the sockets' own names tell
    // data folders apart.
    places.push_back(short_base / (std::string(kIdentifier) + "-" + std::to_string(::geteuid())));
    std::string why;
    for (const auto& place : places) {
        if (place.string().size() + kSocketNameRoom > sizeof(sockaddr_un{}.sun_path)) {
            why += (why.empty() ? "" : "; ") + place.string() +
                   " is too long a path for a socket's address";
            continue;
        }
        if (make_private(place)) return place;
        why += (why.empty() ? "" : "; ") + place.string() + " is not a folder of this user's own";
    }
    return std::unexpected("The program found no private folder for its sockets: " + why + ".");
}

}  // namespace tidemark::shell
