#include "update/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <zlib.h>

namespace tidemark::update {
namespace fs = std::filesystem;
namespace {

constexpr size_t kBlock = 512;

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::expected<std::string, std::string> gunzip(std::string_view bytes, int64_t max_unpacked) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::unexpected("the archive reader could not start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (static_cast<int64_t>(out.size()) >= max_unpacked + static_cast<int64_t>(kBlock) * 4) {
            inflateEnd(&z);
            return std::unexpected("the archive unpacks to more than " +
                                   std::to_string(max_unpacked) + " bytes");
        }
        const size_t before = out.size();
        out.resize(before + 256 * 1024);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = 256 * 1024;
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::unexpected("the archive is damaged or cut short");
    return out;
}

std::string_view field(std::string_view header, size_t offset, size_t size) {
    auto f = header.substr(offset, size);
    return f.substr(0, f.find('\0'));
}

std::optional<uint64_t> octal(std::string_view f) {
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.remove_suffix(1);
    if (f.empty()) return 0;
    uint64_t n = 0;
    for (char c : f) {
        if (c < '0' || c > '7' || n > (UINT64_MAX >> 3)) return std::nullopt;
        n = n * 8 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

bool checksum_ok(std::string_view header) {
    auto stored = octal(header.substr(148, 8));
    if (!stored) return false;
    uint64_t sum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return sum == *stored;
}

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

// pax records "LEN key=value\n": the path and link path they set.
void read_pax(std::string_view data, std::string& path, std::string& linkpath) {
    while (!data.empty()) {
        const size_t space = data.find(' ');
        if (space == std::string_view::npos) return;
        size_t len = 0;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9') return;
            len = len * 10 + static_cast<size_t>(c - '0');
        }
        if (len <= space + 1 || len > data.size()) return;
        auto record = data.substr(space + 1, len - space - 2);  // without the line feed
        data.remove_prefix(len);
        const size_t eq = record.find('=');
        if (eq == std::string_view::npos) continue;
        if (record.substr(0, eq) == "path") path = std::string(record.substr(eq + 1));
        if (record.substr(0, eq) == "linkpath") linkpath = std::string(record.substr(eq + 1));
    }
}

class Unpacker {
public:
    Unpacker(fs::path root, int64_t max_unpacked) : root_(std::move(root)), budget_(max_unpacked) {}

    std::expected<void, std::string> run(std::string_view tar) {
        std::string long_name, long_link, pax_path, pax_link;
        size_t pos = 0;
        for (;;) {
            if (pos + kBlock > tar.size()) return std::unexpected("the archive is damaged or cut short");
            const auto header = tar.substr(pos, kBlock);
            pos += kBlock;
            if (header.find_first_not_of('\0') == std::string_view::npos) break;
            if (!checksum_ok(header)) return std::unexpected("the archive is damaged");
            auto size = octal(header.substr(124, 12));
            if (!size || *size > tar.size() - pos) {
                return std::unexpected("the archive is damaged or cut short");
            }
            const auto data = tar.substr(pos, *size);
            pos += (*size + kBlock - 1) / kBlock * kBlock;
            if (pos > tar.size()) return std::unexpected("the archive is damaged or cut short");

            const char type = header[156];
            if (type == 'L') { long_name = std::string(data.substr(0, data.find('\0'))); continue; }
            if (type == 'K') { long_link = std::string(data.substr(0, data.find('\0'))); continue; }
            if (type == 'x') { read_pax(data, pax_path, pax_link); continue; }
            if (type == 'g') continue;

            std::string name(field(header, 0, 100));
            if (field(header, 257, 5) == "ustar" && !field(header, 345, 155).empty()) {
                name = std::string(field(header, 345, 155)) + "/" + name;
            }
            if (!long_name.empty()) name = std::move(long_name);
            if (!pax_path.empty()) name = std::move(pax_path);
            std::string link(field(header, 157, 100));
            if (!long_link.empty()) link = std::move(long_link);
            if (!pax_link.empty()) link = std::move(pax_link);
            long_name.clear(), long_link.clear(), pax_path.clear(), pax_link.clear();
            const auto mode = octal(header.substr(100, 8)).value_or(0644);

            auto entry = safe_name(name);
            if (!entry) return std::unexpected("the archive holds an entry outside its folder: " + name);
            if (auto done = add(type, *entry, link, data, mode); !done) return done;
        }
        return make_links();
    }

private:
    std::expected<void, std::string> add(char type, const fs::path& entry, const std::string& link,
                                         std::string_view data, uint64_t mode) {
        switch (type) {
            case '0': case '\0': case '7':
                budget_ -= static_cast<int64_t>(data.size());
                if (budget_ < 0) return std::unexpected("the archive unpacks to too many bytes");
                return write_file(entry, data, mode);
            case '5':
                return make_folders(entry);
            case '1': {
                auto source = safe_name(link);
                if (!source) return std::unexpected("the archive holds a link outside its folder: " + link);
                return copy_file(*source, entry);
            }
            case '2':
                if (!link_stays_inside(entry, link)) {
                    return std::unexpected("the archive holds a link outside its folder: " + link);
                }
                symlinks_.emplace_back(entry, link);
                return {};
            default:
                return std::unexpected("the archive holds an entry of a kind that cannot be installed: " +
                                       entry.string());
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
            return std::unexpected("could not make the folder " + at.string() + ": " + system_text(err));
        }
        return {};
    }

    std::expected<void, std::string> write_file(const fs::path& entry, std::string_view data,
                                                uint64_t mode) {
        if (entry == ".") return std::unexpected("the archive holds a file without a name");
        if (auto made = make_folders(entry.parent_path()); !made) return made;
        const fs::path at = root_ / entry;
        ::unlink(at.c_str());  // a later entry of the same name replaces an earlier one
        const mode_t perms = static_cast<mode_t>(mode & 0755) | 0600;
        const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perms);
        if (fd < 0) return std::unexpected("could not write " + at.string() + ": " + system_text(errno));
        size_t written = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int err = errno;
                ::close(fd);
                return std::unexpected("could not write " + at.string() + ": " + system_text(err));
            }
            written += static_cast<size_t>(n);
        }
        ::fchmod(fd, perms);  // the umask must not take the execute bits
        if (::close(fd) != 0) {
            return std::unexpected("could not write " + at.string() + ": " + system_text(errno));
        }
        written_.push_back(entry);
        return {};
    }

    std::expected<void, std::string> copy_file(const fs::path& source, const fs::path& entry) {
        if (std::find(written_.begin(), written_.end(), source) == written_.end()) {
            return std::unexpected("the archive links to a file it does not hold: " + source.string());
        }
        if (auto made = make_folders(entry.parent_path()); !made) return made;
        std::error_code ec;
        fs::copy_file(root_ / source, root_ / entry, fs::copy_options::overwrite_existing, ec);
        if (ec) return std::unexpected("could not write " + (root_ / entry).string() + ": " + ec.message());
        written_.push_back(entry);
        return {};
    }

    std::expected<void, std::string> make_links() {
        for (const auto& [entry, target] : symlinks_) {
            if (auto made = make_folders(entry.parent_path()); !made) return made;
            const fs::path at = root_ / entry;
            if (::symlink(target.c_str(), at.c_str()) != 0) {
                return std::unexpected("could not make the link " + at.string() + ": " + system_text(errno));
            }
        }
        return {};
    }

    fs::path root_;
    int64_t budget_;
    std::vector<fs::path> written_;
    std::vector<std::pair<fs::path, std::string>> symlinks_;
};

}  // namespace

bool is_gzip(std::string_view bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b && bytes[2] == 0x08;
}

std::expected<void, std::string> unpack_tar_gz(std::string_view bytes, const fs::path& folder,
                                               int64_t max_unpacked) {
    auto tar = gunzip(bytes, max_unpacked);
    if (!tar) return std::unexpected(tar.error());
    return Unpacker(folder, max_unpacked).run(*tar);
}

}  // namespace tidemark::update
