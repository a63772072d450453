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
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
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
    const std::string file = std::string(name) + ".png";
    for (const std::string& theme : theme_chain(folders)) {
        std::optional<std::pair<int, fs::path>> best;
        for (const fs::path& base : folders.theme_bases) {
            std::error_code ec;
            for (fs::directory_iterator sizes(base / theme, ec), end; !ec && sizes != end;
                 sizes.increment(ec)) {
                std::optional<int> size = folder_size(sizes->path().filename().string());
                if (!size || (best && !better(*size, best->first))) continue;
                std::error_code ec2;
                for (fs::directory_iterator contexts(sizes->path(), ec2); !ec2 && contexts != end;
                     contexts.increment(ec2)) {
                    fs::path candidate = contexts->path() / file;
                    std::error_code ec3;
                    if (fs::is_regular_file(candidate, ec3)) {
                        best = {*size, candidate};
                        break;
                    }
                }
            }
        }
        if (best) return best->second;
    }
    for (const fs::path& folder : folders.pixmaps) {
        std::error_code ec;
        if (fs::is_regular_file(folder / file, ec)) return folder / file;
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

std::optional<std::vector<uint8_t>> read_png_file(const fs::path& file) {
    std::optional<std::string> bytes = read_small_file(file, kMaxPictureBytes);
    if (!bytes || bytes->size() < 4 || bytes->compare(0, 4, "\x89PNG") != 0) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace tidemark
