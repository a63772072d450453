#include "platform/linux/icon_themes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <set>
#include <tuple>

#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/key_file.hpp"

namespace tidemark {
namespace fs = std::filesystem;

namespace {

// Icons are wanted at 32 pixels, drawn at scale 1.
constexpr int kWanted = 32;
constexpr size_t kMaxThemeIndexBytes = 512 * 1024;
// A theme lists a few hundred folders; an index that lists more is cut.
constexpr size_t kMaxThemeFolders = 2048;
// Inherited themes are followed this deep at most.
constexpr int kMaxInheritDepth = 8;
// The picture files an icon name may have, in order of preference. A
// compressed drawing is handed over as a drawing: its decoder unpacks it.
constexpr std::string_view kExtensions[] = {".png", ".svg", ".svgz", ".xpm"};

// One folder of a theme as its index describes it.
struct ThemeFolder {
    std::string path;  // relative to the theme, "48x48/apps" or "apps/48"
    enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
    int size = 0, scale = 1, min_size = 0, max_size = 0, threshold = 2;

    // Made for the wanted size: at no distance from it, drawn at scale 1.
    bool matches_wanted() const { return scale == 1 && distance() == 0; }

    // How far the folder's pictures are from the wanted size, in drawn
    // pixels.
    int distance() const {
        auto outside = [](int low, int high) {
            if (kWanted < low) return low - kWanted;
            if (kWanted > high) return kWanted - high;
            return 0;
        };
        switch (type) {
            case Type::Fixed:
                return std::abs(size * scale - kWanted);
            case Type::Scalable:
                return outside(min_size * scale, max_size * scale);
            case Type::Threshold:
                return outside((size - threshold) * scale, (size + threshold) * scale);
        }
        return 0;
    }
};

std::optional<int> number(const KeyGroup& group, std::string_view key) {
    auto it = group.find(key);
    if (it == group.end()) return std::nullopt;
    int value = 0;
    const std::string& text = it->second;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The drawn size of a size folder ("48x48", "24x24@2"), with its scale;
// nothing for others.
std::optional<std::pair<int, int>> folder_size(std::string_view name) {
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
    return std::pair{w, scale};
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// A folder named in an index stays inside the theme.
bool relative_inside(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.find('\0') != std::string_view::npos) {
        return false;
    }
    return std::ranges::none_of(fs::path(path), [](const fs::path& part) { return part == ".."; });
}

std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) out.emplace_back(item);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return out;
}

struct Theme {
    std::string name;
    std::vector<ThemeFolder> folders;
    std::vector<std::string> parents;
};

// A theme without an index that lists its folders is read from the names
// of its folders: "48x48/<context>" and "scalable/<context>". Nearer the
// wanted size first; of two as near, a fixed size before a drawing, the
// larger before the smaller.
std::vector<ThemeFolder> scanned_folders(const std::vector<fs::path>& bases,
                                         const std::string& name) {
    std::vector<ThemeFolder> found;
    std::set<std::string> seen;
    for (const fs::path& base : bases) {
        std::error_code ec;
        for (fs::directory_iterator sizes(base / name, ec), end;
             !ec && sizes != end && found.size() < kMaxThemeFolders; sizes.increment(ec)) {
            const std::string size_name = sizes->path().filename().string();
            ThemeFolder folder;
            if (size_name == "scalable") {
                folder.type = ThemeFolder::Type::Scalable;
                folder.size = kWanted;
                folder.min_size = 1;
                folder.max_size = 512;
            } else if (auto size = folder_size(size_name)) {
                folder.type = ThemeFolder::Type::Fixed;
                folder.size = folder.min_size = folder.max_size = size->first;
                folder.scale = size->second;
            } else {
                continue;
            }
            std::error_code ec2;
            for (fs::directory_iterator contexts(sizes->path(), ec2);
                 !ec2 && contexts != end && found.size() < kMaxThemeFolders;
                 contexts.increment(ec2)) {
                folder.path = size_name + "/" + contexts->path().filename().string();
                if (seen.insert(folder.path).second) found.push_back(folder);
            }
        }
    }
    auto order = [](const ThemeFolder& f) {
        return std::tuple{f.distance(), f.type == ThemeFolder::Type::Scalable, -f.size * f.scale,
                          f.path};
    };
    std::ranges::sort(
        found, [&](const ThemeFolder& a, const ThemeFolder& b) { return order(a) < order(b); });
    return found;
}

// The theme as its index (the first found among the bases) describes it.
Theme read_theme(const std::vector<fs::path>& bases, const std::string& name) {
    Theme theme{name, {}, {}};
    for (const fs::path& base : bases) {
        auto text = read_small_file(base / name / "index.theme", kMaxThemeIndexBytes);
        if (!text) continue;
        KeyFile index = parse_key_file(*text);
        auto group = index.find("Icon Theme");
        if (group == index.end()) break;
        if (auto inherits = group->second.find("Inherits"); inherits != group->second.end()) {
            theme.parents = split_list(inherits->second);
        }
        std::vector<std::string> listed;
        for (const char* key : {"Directories", "ScaledDirectories"}) {
            auto it = group->second.find(key);
            if (it == group->second.end()) continue;
            for (std::string& path : split_list(it->second)) listed.push_back(std::move(path));
        }
        std::set<std::string> seen;
        for (const std::string& path : listed) {
            if (theme.folders.size() == kMaxThemeFolders) break;
            auto section = index.find(path);
            if (section == index.end() || !relative_inside(path) || !seen.insert(path).second) {
                continue;
            }
            const KeyGroup& keys = section->second;
            std::optional<int> size = number(keys, "Size");
            if (!size || *size <= 0) continue;
            ThemeFolder folder;
            folder.path = path;
            folder.size = *size;
            folder.scale = std::max(1, number(keys, "Scale").value_or(1));
            folder.min_size = number(keys, "MinSize").value_or(*size);
            folder.max_size = number(keys, "MaxSize").value_or(*size);
            folder.threshold = number(keys, "Threshold").value_or(2);
            auto type = keys.find("Type");
            std::string_view kind = type == keys.end() ? "Threshold" : type->second;
            if (kind == "Fixed") {
                folder.type = ThemeFolder::Type::Fixed;
            } else if (kind == "Scalable") {
                folder.type = ThemeFolder::Type::Scalable;
            }
            theme.folders.push_back(std::move(folder));
        }
        break;
    }
    if (theme.folders.empty()) theme.folders = scanned_folders(bases, name);
    return theme;
}

// The first file of `stem` in `folder`, in the order of kExtensions.
std::optional<fs::path> file_in(const fs::path& folder, const std::string& stem) {
    for (std::string_view extension : kExtensions) {
        fs::path candidate = folder / (stem + std::string(extension));
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// The icon in one theme: the first listed folder made for the wanted size
// that has it, else the one nearest that size (the first of several as
// near).
std::optional<fs::path> lookup_icon(const std::vector<fs::path>& bases, const Theme& theme,
                                    const std::string& stem) {
    // A theme is usually installed under one or two of the bases only.
    std::vector<fs::path> roots;
    for (const fs::path& base : bases) {
        std::error_code ec;
        if (fs::is_directory(base / theme.name, ec)) roots.push_back(base / theme.name);
    }
    std::optional<fs::path> closest;
    int closest_distance = std::numeric_limits<int>::max();
    for (const ThemeFolder& folder : theme.folders) {
        const bool exact = folder.matches_wanted();
        const int distance = folder.distance();
        if (!exact && distance >= closest_distance) continue;
        for (const fs::path& root : roots) {
            std::optional<fs::path> file = file_in(root / folder.path, stem);
            if (!file) continue;
            if (exact) return file;
            closest = std::move(file);
            closest_distance = distance;
            break;
        }
    }
    return closest;
}

}  // namespace

std::optional<fs::path> find_theme_icon(const IconFolders& folders, std::string_view name) {
    if (!plain_name(name)) return std::nullopt;
    const std::string stem(name);
    const std::vector<fs::path>& bases = folders.theme_bases;
    // The user's theme, then the themes it inherits from, each with its own
    // parents before the next (hicolor, which all inherit from, comes last).
    std::set<std::string> seen{"hicolor"};
    std::optional<fs::path> found;
    auto search = [&](auto& self, const std::string& theme_name, int depth) -> void {
        if (found || depth > kMaxInheritDepth || !plain_name(theme_name) ||
            !seen.insert(theme_name).second) {
            return;
        }
        Theme theme = read_theme(bases, theme_name);
        found = lookup_icon(bases, theme, stem);
        for (const std::string& parent : theme.parents) self(self, parent, depth + 1);
    };
    search(search, folders.theme, 0);
    if (found) return found;
    if (auto file = lookup_icon(bases, read_theme(bases, "hicolor"), stem)) return file;
    for (const fs::path& folder : folders.pixmaps) {
        if (auto file = file_in(folder, stem)) return file;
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
    // A compressed drawing is told by its name and the compressed data's
    // mark; the drawing's decoder unpacks it.
    if (file.extension() == ".svgz" && bytes->starts_with("\x1F\x8B")) {
        return PictureFile{PictureFile::Format::Svgz,
                           std::vector<uint8_t>(bytes->begin(), bytes->end())};
    }
    std::optional<PictureFile::Format> format = picture_format(*bytes);
    if (!format) return std::nullopt;
    return PictureFile{*format, std::vector<uint8_t>(bytes->begin(), bytes->end())};
}

}  // namespace tidemark
