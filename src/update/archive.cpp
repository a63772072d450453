#include "update/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errno_text.hpp"

namespace tidemark::update {
namespace fs = std::filesystem;
namespace {

// What a tar header takes; each entry is charged at least this much.
constexpr size_t kBlock = 512;
// How much file content is held at once on its way to the disk.
constexpr size_t kBuffer = 256 * 1024;

// The archive name as a path inside the folder, or nothing when it is
// absolute or climbs out. "." alone names the folder itself.
std::optional<fs::path> safe_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    fs::path out;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        const auto part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        out /= std::string(part);
    }
    return out.empty() ? fs::path(".") : out;
}

// A link target is allowed when it is relative, any ".." comes before the
// other parts, and those ".." do not climb above the folder from `link`.
bool link_stays_inside(const fs::path& link, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    size_t depth = 0;
    for (const auto& part : link.parent_path()) {
        if (part != ".") ++depth;
    }
    bool seen_name = false;
    while (!target.empty()) {
        const size_t slash = target.find('/');
        const auto part = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view{} : target.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (seen_name || depth == 0) return false;
            --depth;
        } else {
            seen_name = true;
        }
    }
    return true;
}

// The reader over the archive's bytes: gzip-compressed tar only (ustar, GNU
// and pax forms), read as a stream, so what is held at once is the reader's
// own buffers and ours, whatever the archive unpacks to.
using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string reader_text(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr && *text != '\0' ? std::string(text)
                                            : std::string("the archive is damaged");
}

class Unpacker {
  public:
    Unpacker(fs::path root, int64_t max_unpacked) : root_(std::move(root)), budget_(max_unpacked) {}

    std::expected<void, std::string> run(std::string_view bytes) {
        Reader reader(archive_read_new(), &archive_read_free);
        if (!reader) return std::unexpected("the archive reader could not start");
        archive* a = reader.get();
        archive_read_support_filter_gzip(a);
        archive_read_support_format_tar(a);
        if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
            return std::unexpected(reader_text(a));
        }
        for (;;) {
            archive_entry* entry = nullptr;
            const int rc = archive_read_next_header(a, &entry);
            if (rc == ARCHIVE_EOF) break;
            if (rc < ARCHIVE_WARN) return std::unexpected(reader_text(a));
            // Each entry costs at least its header, so a heap of empty
            // entries is bounded as well as the files' content.
            budget_ -= static_cast<int64_t>(kBlock);
            if (budget_ < 0) return std::unexpected("the archive unpacks to too many bytes");
            const char* name = archive_entry_pathname(entry);
            if (name == nullptr)
                return std::unexpected("the archive holds an entry without a readable name");
            auto path = safe_name(name);
            if (!path)
                return std::unexpected("the archive holds an entry outside its folder: " +
                                       std::string(name));
            if (auto done = add(a, entry, *path); !done) return done;
        }
        return make_links();
    }

  private:
    std::expected<void, std::string> add(archive* a, archive_entry* entry, const fs::path& path) {
        if (const char* source = archive_entry_hardlink(entry)) {
            auto inside = safe_name(source);
            if (!inside) {
                return std::unexpected("the archive holds a link outside its folder: " +
                                       std::string(source));
            }
            return copy_file(*inside, path);
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
                return write_file(a, path, archive_entry_perm(entry));
            case AE_IFDIR:
                return make_folders(path);
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                const std::string link = target != nullptr ? target : "";
                if (!link_stays_inside(path, link)) {
                    return std::unexpected("the archive holds a link outside its folder: " + link);
                }
                symlinks_.emplace_back(path, link);
                return {};
            }
            default:
                return std::unexpected(
                    "the archive holds an entry of a kind that cannot be installed: " +
                    path.string());
        }
    }

    // Folders are made one part at a time and must be folders: nothing in
    // the path can be a link, since links are made last.
    std::expected<void, std::string> make_folders(const fs::path& entry) {
        fs::path at = root_;
        for (const auto& part : entry) {
            if (part == ".") continue;
            at /= part;
            if (::mkdir(at.c_str(), 0755) == 0) continue;
            const int err = errno;
            struct stat st {};
            if (err == EEXIST && ::lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            return std::unexpected("could not make the folder " + at.string() + ": " +
                                   errno_text(err));
        }
        return {};
    }

    // The content goes from the reader to the file one buffer at a time.
    std::expected<void, std::string> write_file(archive* a, const fs::path& entry, mode_t mode) {
        if (entry == ".") return std::unexpected("the archive holds a file without a name");
        if (auto made = make_folders(entry.parent_path()); !made) return made;
        const fs::path at = root_ / entry;
        ::unlink(at.c_str());  // a later entry of the same name replaces an earlier one
        const mode_t perms = static_cast<mode_t>(mode & 0755) | 0600;
        const int fd =
            ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
        if (fd < 0)
            return std::unexpected("could not write " + at.string() + ": " + errno_text(errno));
        auto failed = [&](std::string reason) -> std::expected<void, std::string> {
            ::close(fd);
            return std::unexpected(std::move(reason));
        };
        for (;;) {
            const la_ssize_t got = archive_read_data(a, buffer_.data(), buffer_.size());
            if (got == 0) break;
            if (got < 0) return failed(reader_text(a));
            budget_ -= got;
            if (budget_ < 0) return failed("the archive unpacks to too many bytes");
            size_t written = 0;
            while (written < static_cast<size_t>(got)) {
                const ssize_t n =
                    ::write(fd, buffer_.data() + written, static_cast<size_t>(got) - written);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    return failed("could not write " + at.string() + ": " + errno_text(errno));
                written += static_cast<size_t>(n);
            }
        }
        ::fchmod(fd, perms);  // the umask must not take the execute bits
        if (::close(fd) != 0) {
            return std::unexpected("could not write " + at.string() + ": " + errno_text(errno));
        }
        written_.push_back(entry);
        return {};
    }

    std::expected<void, std::string> copy_file(const fs::path& source, const fs::path& entry) {
        if (std::find(written_.begin(), written_.end(), source) == written_.end()) {
            return std::unexpected("the archive links to a file it does not hold: " +
                                   source.string());
        }
        if (auto made = make_folders(entry.parent_path()); !made) return made;
        std::error_code ec;
        fs::copy_file(root_ / source, root_ / entry, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return std::unexpected("could not write " + (root_ / entry).string() + ": " +
                                   ec.message());
        written_.push_back(entry);
        return {};
    }

    std::expected<void, std::string> make_links() {
        for (const auto& [entry, target] : symlinks_) {
            if (auto made = make_folders(entry.parent_path()); !made) return made;
            const fs::path at = root_ / entry;
            if (::symlink(target.c_str(), at.c_str()) != 0) {
                return std::unexpected("could not make the link " + at.string() + ": " +
                                       errno_text(errno));
            }
        }
        return {};
    }

    fs::path root_;
    int64_t budget_;
    std::vector<fs::path> written_;
    std::vector<std::pair<fs::path, std::string>> symlinks_;
    std::vector<char> buffer_ = std::vector<char>(kBuffer);
};

}  // namespace

bool is_gzip(std::string_view bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b && bytes[2] == 0x08;
}

std::expected<void, std::string> unpack_tar_gz(std::string_view bytes, const fs::path& folder,
                                               int64_t max_unpacked) {
    return Unpacker(folder, max_unpacked).run(bytes);
}

}  // namespace tidemark::update
