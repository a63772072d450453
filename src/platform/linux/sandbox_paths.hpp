// A Flatpak app sees its own files at /app and its runtime at /usr, and its
// process links name them so; the host keeps them in the app's and the
// runtime's install folders. This turns such a path into the host's, so a
// sandboxed program is known by where it is really installed (which is what
// tells its package).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidemark {

// `path` as the host sees it, for a process whose sandbox info file
// (`info_text`, the ".flatpak-info" in its root) names the app and runtime
// folders; `path` unchanged when it is not under /app or /usr or the info
// names no folder for it.
std::string host_path_in_sandbox(std::string_view path, std::string_view info_text);

// The same for a running process, reading its info file; `path` unchanged
// for a process outside a sandbox.
std::string host_path_of_process(uint32_t pid, std::string path);

}  // namespace tidemark
