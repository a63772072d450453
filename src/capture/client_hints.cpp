#include "capture/client_hints.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/json.hpp"
#include "base/text.hpp"

namespace tidemark {

namespace {

// "a.json" and "a.b.json" count; "a.JSON", "json" and ".json" do not.
bool has_json_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot >= 1 && name.substr(dot + 1) == "json";
}

bool is_fresh(const struct timespec& mtime, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto written = seconds(mtime.tv_sec) + nanoseconds(mtime.tv_nsec);
    auto age = duration_cast<nanoseconds>(now.time_since_epoch()) - written;
    return age <= seconds(kHintFreshSecs);
}

// The whole file when it is a regular file of at most kMaxHintFileBytes.
// Opened without blocking, so a FIFO or device in the folder cannot stall
// the tick, and checked on the open descriptor, so a file swapped after the
// listing is judged as it is read.
std::optional<std::string> read_hint_file(int dir_fd, const char* name) {
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxHintFileBytes) {
        return std::nullopt;
    }
    std::string text;
    char buf[8192];
    while (text.size() <= kMaxHintFileBytes) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
    return std::nullopt;  // grew past the limit while being read
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::optional<std::filesystem::path> hints_folder(
    const std::function<const char*(const char*)>& getenv) {
    auto read = [&](const char* name) -> std::optional<std::string> {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    };
    if (auto dir = read("TIDEMARK_HINTS_DIR")) return std::filesystem::path(*dir);
    std::filesystem::path base;
    if (auto local = read("LOCALAPPDATA")) {
        base = *local;
    } else if (auto data = read("XDG_DATA_HOME"); data && data->starts_with('/')) {
        base = *data;  // a relative value is invalid and ignored, as the XDG rules say
    } else if (auto home = read("HOME")) {
        base = std::filesystem::path(*home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return base / "Marrowfen" / "tidemark-hints";
}

std::optional<std::string> hint_text_field(const nlohmann::json& value, std::string_view key) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    std::string_view trimmed = trim_white(it->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<ClientHint> parse_client_hint(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    std::optional<nlohmann::json> parsed = parse_json(text);  // refuses a byte-order mark
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& j = *parsed;
    // 1.0, 1e0 and "1" are not the integer 1; the parser types them as float or string.
    auto version = j.find("version");
    if (version == j.end() || !version->is_number_unsigned() || version->get<uint64_t>() != 1) {
        return std::nullopt;
    }
    ClientHint hint;
    std::optional<std::string> app = hint_text_field(j, "app");
    std::optional<std::string> program = hint_text_field(j, "program");
    if (!app || !program) return std::nullopt;
    hint.app = std::move(*app);
    hint.program = std::move(*program);
    hint.client_id = hint_text_field(j, "clientId");
    hint.client = hint_text_field(j, "client");
    if (!hint.client_id && !hint.client) return std::nullopt;
    return hint;
}

std::vector<ClientHint> read_client_hints(const std::filesystem::path& folder,
                                          std::string_view program,
                                          std::chrono::system_clock::time_point now) {
    return ClientHintCache(SIZE_MAX).read(folder, program, now);
}

std::vector<ClientHint> ClientHintCache::read(const std::filesystem::path& folder,
                                              std::string_view program,
                                              std::chrono::system_clock::time_point now) {
    std::vector<ClientHint> hints;
    if (folder != folder_) {
        entries_.clear();
        folder_ = folder;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        entries_.clear();
        return hints;
    }
    int dir_fd = ::dirfd(dir.get());
    std::map<std::string, Entry> seen;
    size_t budget = max_read_bytes_;
    bool read_one = false;
    while (const struct dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (!has_json_extension(name)) continue;
        // Freshness from the entry's own times, so stale files are never opened.
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!is_fresh(st.st_mtim, now)) continue;
        if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxHintFileBytes) continue;
        const Entry now_is{static_cast<uint64_t>(st.st_dev),
                           static_cast<uint64_t>(st.st_ino),
                           st.st_size,
                           st.st_mtim.tv_sec,
                           st.st_mtim.tv_nsec,
                           std::nullopt};
        auto known = entries_.find(name);
        const bool unchanged = known != entries_.end() && known->second.device == now_is.device &&
                               known->second.inode == now_is.inode &&
                               known->second.size == now_is.size &&
                               known->second.mtime_sec == now_is.mtime_sec &&
                               known->second.mtime_nsec == now_is.mtime_nsec;
        Entry kept;
        if (unchanged) {
            kept = std::move(known->second);
        } else {
            const size_t size = static_cast<size_t>(st.st_size);
            if (read_one && size > budget) continue;  // read by a later lookup
            budget -= std::min(budget, size);
            read_one = true;
            kept = now_is;
            ++files_read_;
            if (std::optional<std::string> text = read_hint_file(dir_fd, name)) {
                kept.hint = parse_client_hint(*text);
            }
        }
        if (kept.hint && ascii_iequal(kept.hint->program, program)) hints.push_back(*kept.hint);
        seen.emplace(name, std::move(kept));
    }
    // Files gone, stale or replaced by something else are forgotten.
    entries_ = std::move(seen);
    return hints;
}

std::optional<int64_t> ClientHintCache::find(const std::filesystem::path& folder,
                                             std::string_view program, std::string_view title,
                                             std::span<const HintClient> clients,
                                             std::chrono::system_clock::time_point now) {
    std::vector<ClientHint> hints = read(folder, program, now);
    if (hints.size() >= 2) keep_hints_in_title(hints, to_lower_full(title));
    for (const ClientHint& hint : hints) {
        if (auto id = resolve_hint_client(hint, clients)) return id;
    }
    return std::nullopt;
}

void keep_hints_in_title(std::vector<ClientHint>& hints, std::string_view lowered_title) {
    std::erase_if(hints, [&](const ClientHint& hint) {
        return lowered_title.find(to_lower_full(hint.app)) == std::string_view::npos;
    });
}

std::optional<int64_t> resolve_hint_client(const ClientHint& hint,
                                           std::span<const HintClient> clients) {
    if (hint.client_id) {
        for (const HintClient& c : clients) {
            if (c.remote_id && *c.remote_id == *hint.client_id) return c.id;
        }
    }
    if (hint.client) {
        std::string wanted = to_lower_full(*hint.client);
        for (const HintClient& c : clients) {
            if (to_lower_full(c.name) == wanted) return c.id;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> find_client_hint(const std::filesystem::path& folder,
                                        std::string_view program, std::string_view title,
                                        std::span<const HintClient> clients,
                                        std::chrono::system_clock::time_point now) {
    return ClientHintCache(SIZE_MAX).find(folder, program, title, clients, now);
}

}  // namespace tidemark
