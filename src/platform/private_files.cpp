#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.hpp"

namespace tidemark {

std::expected<void, FolderNotMade> make_missing_folders(const std::filesystem::path& folder) {
    std::filesystem::path so_far;
    for (const auto& part : folder) {
        so_far /= part;
        if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(FolderNotMade{so_far, errno});
        }
    }
    return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    if (auto made = make_missing_folders(folder); !made) {
        return std::unexpected("The folder " + made.error().folder.string() +
                               " could not be created: " + errno_text(made.error().err) + ".");
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::unexpected("The folder " + folder.string() + " is not a folder.");
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected("The folder " + folder.string() +
                               " could not be made private: " + errno_text(errno) + ".");
    }
    return {};
}

std::expected<void, std::string> make_private_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST) {
        return std::unexpected("The file " + file.string() +
                               " could not be created: " + errno_text(errno) + ".");
    }
    return tighten_file(file);
}

std::expected<void, std::string> tighten_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected("The file " + file.string() +
                               " could not be read: " + errno_text(errno) + ".");
    }
    // A link is left alone: changing it would change whatever it points at.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) == 0600) return {};
    if (::chmod(file.c_str(), 0600) != 0) {
        return std::unexpected("The file " + file.string() +
                               " could not be made private: " + errno_text(errno) + ".");
    }
    return {};
}

}  // namespace tidemark
