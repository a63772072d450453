#include "shell/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The record is one short line; what lies past this is not read.
constexpr size_t kMostRecordBytes = 4096;

bool fits_socket_address(const std::filesystem::path& place) {
    return place.string().size() + kSocketNameRoom <= sizeof(sockaddr_un{}.sun_path);
}

// The first line of the record, when the record is a plain file. It is
// opened without waiting and without following a link, so that a FIFO or
// a device in its place cannot hold up the start.
std::string read_record(const std::filesystem::path& data_folder) {
    const std::filesystem::path record = data_folder / kRecordName;
    const int fd = ::open(record.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[kMostRecordBytes];
        size_t have = 0;
        while (have < sizeof buffer) {
            const ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) have = 0;
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
        text.assign(buffer, have);
    }
    ::close(fd);
    return text.substr(0, text.find('\n'));
}

// The folder the record names, when it is one we could have made: a fresh
// folder's name in `short_base`, after the fixed name `fixed`.
std::optional<std::filesystem::path> recorded_folder(const std::filesystem::path& data_folder,
                                                     const std::filesystem::path& fixed) {
    const std::filesystem::path named(read_record(data_folder));
    const std::string prefix = fixed.filename().string() + "-";
    const std::string name = named.filename().string();
    if (named.parent_path() != fixed.parent_path() || !name.starts_with(prefix) ||
        name.size() != prefix.size() + 6 || !fits_socket_address(named)) {
        return std::nullopt;
    }
    return named;
}

// The fixed name in `short_base`: one per user, whatever the data folder
// (the sockets' own names tell data folders apart).
std::filesystem::path fixed_folder(const std::filesystem::path& short_base) {
    return short_base / (std::string(kIdentifier) + "-" + std::to_string(::geteuid()));
}

// A fresh folder of ours with a random name beside the fixed name in
// `short_base`, which another account holds, recorded in the data folder
// (or the one another start recorded at the same moment).
std::optional<std::filesystem::path> fresh_folder(const std::filesystem::path& data_folder,
                                                  const std::filesystem::path& short_base) {
    std::string name = fixed_folder(short_base).string() + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
    return record_socket_folder(data_folder, short_base, name);
}

}  // namespace

std::filesystem::path record_socket_folder(const std::filesystem::path& data_folder,
                                           const std::filesystem::path& short_base,
                                           const std::filesystem::path& made) {
    const std::filesystem::path record = data_folder / kRecordName;
    std::string draft = record.string() + ".XXXXXX";
    const int fd = ::mkostemp(draft.data(), O_CLOEXEC);
    // A record that cannot be written only means a fresh folder again at
    // the next start.
    if (fd < 0) return made;
    const std::string text = made.string() + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        ::unlink(draft.c_str());
        return made;
    }
    // The record is made only where there is none, so of two starts at once
    // one records its folder and the other finds it.
    if (::link(draft.c_str(), record.c_str()) == 0) {
        ::unlink(draft.c_str());
        return made;
    }
    if (errno == EEXIST) {
        if (auto other = recorded_folder(data_folder, fixed_folder(short_base));
            other && *other != made && make_private(*other)) {
            ::unlink(draft.c_str());
            ::rmdir(made.c_str());
            return *other;
        }
    }
    // A record that names no folder of ours (or a file system without
    // links) is replaced whole.
    if (::rename(draft.c_str(), record.c_str()) != 0) ::unlink(draft.c_str());
    return made;
}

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
    // Anyone can take the fixed name before us; then a folder of a new name
    // serves, found again through its record.
    const std::filesystem::path fixed = fixed_folder(short_base);
    if (!fits_socket_address(fixed)) {
        passed_over(fixed, " is too long a path for a socket's address");
    } else if (auto recorded = recorded_folder(data_folder, fixed);
               recorded && make_private(*recorded)) {
        return *recorded;
    } else if (make_private(fixed)) {
        return fixed;
    } else if (auto fresh = fresh_folder(data_folder, short_base)) {
        return *fresh;
    } else {
        passed_over(fixed,
                    " is not a folder of this user's own, and no folder of a new name "
                    "could be made beside it");
    }
    return std::unexpected("The program found no private folder for its sockets: " + why + ".");
}

}  // namespace tidemark::shell
