#include "shell/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.hpp"

namespace tidemark::shell {
namespace {

// Room left in a socket address for the socket's own name.
constexpr size_t kSocketNameRoom = 40;

// The file in the data folder that names the fresh folder made when the
// fixed name was taken.
constexpr const char* kRecordName = "socket-folder";

bool fits_socket_address(const std::filesystem::path& place) {
    return place.string().size() + kSocketNameRoom <= sizeof(sockaddr_un{}.sun_path);
}

// The folder the record names, when it is one we could have made: a fresh
// folder's name in `short_base`, after the fixed name `fixed`.
std::optional<std::filesystem::path> recorded_folder(const std::filesystem::path& data_folder,
                                                     const std::filesystem::path& fixed) {
    std::ifstream in(data_folder / kRecordName);
    std::string text;
    std::getline(in, text);
    const std::filesystem::path named(text);
    const std::string prefix = fixed.filename().string() + "-";
    const std::string name = named.filename().string();
    if (named.parent_path() != fixed.parent_path() || !name.starts_with(prefix) ||
        name.size() != prefix.size() + 6 || !fits_socket_address(named)) {
        return std::nullopt;
    }
    return named;
}

// Writes the record whole or not at all; a record that cannot be written
// only means a fresh folder again at the next start.
void record_folder(const std::filesystem::path& data_folder, const std::filesystem::path& folder) {
    const std::filesystem::path record = data_folder / kRecordName;
    const std::filesystem::path draft = data_folder / (std::string(kRecordName) + ".part");
    const int fd =
        ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string text = folder.string() + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) == 0 && written && ::rename(draft.c_str(), record.c_str()) == 0) return;
    ::unlink(draft.c_str());
}

// A fresh folder of ours with a random name beside the fixed name `fixed`,
// which another account holds, recorded in the data folder.
std::optional<std::filesystem::path> fresh_folder(const std::filesystem::path& data_folder,
                                                  const std::filesystem::path& fixed) {
    std::string name = fixed.string() + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
    record_folder(data_folder, name);
    return std::filesystem::path(name);
}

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
    std::string why;
    const auto passed_over = [&](const std::filesystem::path& place, std::string_view reason) {
        why += (why.empty() ? "" : "; ") + place.string() + std::string(reason);
    };
    for (const auto& place : places) {
        if (!fits_socket_address(place)) {
            passed_over(place, " is too long a path for a socket's address");
            continue;
        }
        if (make_private(place)) return place;
        passed_over(place, " is not a folder of this user's own");
    }
    // One per user, whatever the data folder: the sockets' own names tell
    // data folders apart. Anyone can take that name before us; then a folder
    // of a new name serves, found again through its record.
    const std::filesystem::path fixed =
        short_base / (std::string(kIdentifier) + "-" + std::to_string(::geteuid()));
    if (!fits_socket_address(fixed)) {
        passed_over(fixed, " is too long a path for a socket's address");
    } else if (auto recorded = recorded_folder(data_folder, fixed);
               recorded && make_private(*recorded)) {
        return *recorded;
    } else if (make_private(fixed)) {
        return fixed;
    } else if (auto fresh = fresh_folder(data_folder, fixed)) {
        return *fresh;
    } else {
        passed_over(fixed,
                    " is not a folder of this user's own, and no folder of a new name "
                    "could be made beside it");
    }
    return std::unexpected("The program found no private folder for its sockets: " + why + ".");
}

}  // namespace tidemark::shell
