#include "platform/linux/icon_themes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>

#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/key_file.hpp"

namespace tidemark {
namespace fs = std::filesystem;

namespace {

constexpr int kWanted = 32;
constexpr size_t kMaxThemeIndexBytes = 512 * 1024;
// The picture files an icon name may have, in order of preference.
constexpr std::string_view kExtensions[] = {".png", ".svg", ".xpm"};

// The drawn size of a size folder ("48x48", "24x24@2"); nothing for others.
std::optional<int> folder_size(std::string_view name) {
    int w = 0, h = 0, scale = 1;
    const char* p = name.data();
    const char* end = p + name.size();
    auto r = std::from_chars(p, end, w);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'x') return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, h);
    if (r.ec != std::errc() || w != h || w <= 0) return std::nullopt;
    if (r.ptr != end) {
        if (*r.ptr != '@') return std::nullopt;
        r = std::from_chars(r.ptr + 1, end, scale);
        if (r.ec != std::errc() || r.ptr != end || scale <= 0) return std::nullopt;
    }
    return w * scale;
}

// Nearer to the wanted size first; of two as near, the larger.
bool better(int size, int than) {
    int d = std::abs(size - kWanted), e = std::abs(than - kWanted);
    return d < e || (d == e && size > than);
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The theme and the ones it inherits from, breadth first, ending in hicolor.
std::vector<std::string> theme_chain(const IconFolders& folders) {
    std::vector<std::string> chain;
    std::set<std::string> seen{"hicolor"};
    if (plain_name(folders.theme) && folders.theme != "hicolor") {
        chain.push_back(folders.theme);
        seen.insert(folders.theme);
    }
    for (size_t i = 0; i < chain.size() && chain.size() < 16; ++i) {
        for (const fs::path& base : folders.theme_bases) {
            auto text = read_small_file(base / chain[i] / "index.theme", kMaxThemeIndexBytes);
            if (!text) continue;
            KeyFile index = parse_key_file(*text);
            auto group = index.find("Icon Theme");
            if (group == index.end()) break;
            auto inherits = group->second.find("Inherits");
            if (inherits == group->second.end()) break;
            std::string_view list = inherits->second;
            while (!list.empty()) {
                size_t comma = list.find(',');
                std::string parent(list.substr(0, comma));
                list =
                    comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                if (plain_name(parent) && seen.insert(parent).second) chain.push_back(parent);
            }
            break;
        }
    }
    chain.push_back("hicolor");
    return chain;
}

}  // namespace

std::optional<fs::path> find_theme_icon(const IconFolders& folders, std::string_view name) {
    if (!plain_name(name)) return std::nullopt;
    const std::string stem(name);
    // The first file of the name in `folder`, in the order of kExtensions,
    // with that order's place.
    auto file_in = [&](const fs::path& folder) -> std::optional<std::pair<size_t, fs::path>> {
        for (size_t i = 0; i < std::size(kExtensions); ++i) {
            fs::path candidate = folder / (stem + std::string(kExtensions[i]));
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) return std::pair{i, candidate};
        }
        return std::nullopt;
    };
    for (const std::string& theme : theme_chain(folders)) {
        struct Best {
            int size;
            size_t format;
            fs::path file;
        };
        std::optional<Best> best;
        for (const fs::path& base : folders.theme_bases) {
            std::error_code ec;
            for (fs::directory_iterator sizes(base / theme, ec), end; !ec && sizes != end;
                 sizes.increment(ec)) {
                const std::string folder = sizes->path().filename().string();
                std::optional<int> size = folder == "scalable" ? kWanted : folder_size(folder);
                if (!size || (best && !better(*size, best->size) && *size != best->size)) continue;
                std::error_code ec2;
                for (fs::directory_iterator contexts(sizes->path(), ec2); !ec2 && contexts != end;
                     contexts.increment(ec2)) {
                    auto found = file_in(contexts->path());
                    if (!found) continue;
                    if (!best || better(*size, best->size) || found->first < best->format) {
                        best = Best{*size, found->first, std::move(found->second)};
                    }
                    break;
                }
            }
        }
        if (best) return best->file;
    }
    for (const fs::path& folder : folders.pixmaps) {
        if (auto found = file_in(folder)) return found->second;
    }
    return std::nullopt;
}

std::optional<fs::path> path_inside(std::string_view value, const std::vector<fs::path>& allowed) {
    fs::path path(value);
    if (!path.is_absolute() || value.find('\0') != std::string_view::npos) return std::nullopt;
    for (const fs::path& part : path) {
        if (part == "..") return std::nullopt;
    }
    path = path.lexically_normal();
    for (const fs::path& folder : allowed) {
        fs::path rel = path.lexically_relative(folder.lexically_normal());
        if (!rel.empty() && *rel.begin() != ".." && rel != ".") return path;
    }
    return std::nullopt;
}

std::optional<PictureFile::Format> picture_format(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG")) return PictureFile::Format::Png;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return std::nullopt;
    bytes.remove_prefix(start);
    if (bytes.starts_with("/* XPM */")) return PictureFile::Format::Xpm;
    // An SVG file is XML whose root element is "svg"; what comes before it
    // (a declaration, comments, a document type) is short in practice.
    if (bytes.starts_with("<") && bytes.substr(0, 4096).find("<svg") != std::string_view::npos) {
        return PictureFile::Format::Svg;
    }
    return std::nullopt;
}

std::optional<PictureFile> read_picture_file(const fs::path& file) {
    std::optional<std::string> bytes = read_small_file(file, kMaxPictureBytes);
    if (!bytes) return std::nullopt;
    std::optional<PictureFile::Format> format = picture_format(*bytes);
    if (!format) return std::nullopt;
    return PictureFile{*format, std::vector<uint8_t>(bytes->begin(), bytes->end())};
}

}  // namespace tidemark
