#include "platform/linux/sandbox_paths.hpp"

#include "platform/linux/desktop_entries.hpp"
#include "platform/linux/key_file.hpp"

namespace tidemark {

std::string host_path_in_sandbox(std::string_view path, std::string_view info_text) {
    KeyFile info = parse_key_file(info_text);
    auto instance = info.find("Instance");
    if (instance == info.end()) return std::string(path);
    for (auto [inside, key] : {std::pair{std::string_view("/app/"), "app-path"},
                               std::pair{std::string_view("/usr/"), "runtime-path"}}) {
        if (!path.starts_with(inside)) continue;
        auto folder = instance->second.find(key);
        if (folder == instance->second.end() || !folder->second.starts_with('/')) break;
        return folder->second + "/" + std::string(path.substr(inside.size()));
    }
    return std::string(path);
}

std::string host_path_of_process(uint32_t pid, std::string path) {
    auto info = read_small_file("/proc/" + std::to_string(pid) + "/root/.flatpak-info", 64 * 1024);
    if (!info) return path;
    return host_path_in_sandbox(path, *info);
}

}  // namespace tidemark
