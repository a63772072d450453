#include "platform/linux/desktop_entries.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <utility>

#include "base/text.hpp"
#include "platform/program_command.hpp"

namespace tidemark {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntryBytes = 256 * 1024;

std::string base_name(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_setting(std::string_view word) {
    size_t eq = word.find('=');
    return eq != std::string_view::npos && eq > 0 && word[0] != '-';
}

template <typename T>
void iterate_quietly(const fs::path& folder, T each) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) each(*it);
}

}  // namespace

std::optional<std::string> read_small_file(const fs::path& file, size_t limit) {
    // Opened without waiting and checked once open, so a FIFO or device put
    // where a file was expected (even between a look and the open) is refused
    // rather than waited on. Read to the end rather than by the reported size,
    // which is 0 for the kernel's own files under /proc.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            if (got < 0) return std::nullopt;
            return bytes;
        }
        bytes.append(chunk, static_cast<size_t>(got));
        if (bytes.size() >= limit) {
            ::close(fd);
            return std::nullopt;
        }
    }
}

std::vector<std::string> split_exec(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word.push_back(exec[++i]);
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::exchange(word, {}));
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') word.push_back('%');  // any other field code is dropped
        } else {
            word.push_back(c);
        }
    }
    if (in_word) words.push_back(std::move(word));
    std::erase_if(words, [](const std::string& w) { return w.empty(); });
    return words;
}

std::optional<ExecProgram> exec_program(const std::vector<std::string>& words) {
    size_t i = 0;
    if (i < words.size() && base_name(words[i]) == "env") {
        ++i;
        while (i < words.size() && (is_setting(words[i]) || words[i].starts_with("-"))) ++i;
    }
    if (i >= words.size()) return std::nullopt;
    const std::string& command = words[i];
    if (base_name(command) == "flatpak") {
        for (size_t j = i + 1; j < words.size(); ++j) {
            if (words[j].starts_with("--command=")) {
                std::string program = words[j].substr(10);
                return ExecProgram{base_name(program), program};
            }
        }
        return std::nullopt;
    }
    if (is_interpreter(base_name(command))) {
        std::vector<std::string> args(words.begin() + static_cast<long>(i) + 1, words.end());
        auto target = interpreted_target(base_name(command), args);
        if (!target) return std::nullopt;
        return ExecProgram{std::move(target->name), std::move(target->path)};
    }
    return ExecProgram{base_name(command), command};
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string id,
                                                const std::vector<std::string>& locales) {
    KeyFile file = parse_key_file(text);
    auto group_it = file.find("Desktop Entry");
    if (group_it == file.end()) return std::nullopt;
    const KeyGroup& group = group_it->second;
    auto type = group.find("Type");
    if (type == group.end() || type->second != "Application" || key_file_true(group, "Hidden")) {
        return std::nullopt;
    }
    std::optional<std::string> name = localised_value(group, "Name", locales);
    if (!name || name->empty()) return std::nullopt;
    DesktopEntry entry;
    entry.id = std::move(id);
    entry.name = std::move(*name);
    auto value = [&](std::string_view key) {
        auto it = group.find(key);
        return it == group.end() ? std::string() : it->second;
    };
    entry.icon = localised_value(group, "Icon", locales).value_or("");
    entry.startup_wm_class = value("StartupWMClass");
    entry.try_exec = value("TryExec");
    entry.no_display = key_file_true(group, "NoDisplay");
    if (auto program = exec_program(split_exec(value("Exec")))) {
        entry.program = std::move(program->program);
        entry.exec_path = std::move(program->path);
    }
    return entry;
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> data_folders, std::string locale)
    : data_folders_(std::move(data_folders)), locales_(locale_keys(locale)) {}

std::vector<std::pair<fs::path, fs::file_time_type>> DesktopEntryIndex::stamp() const {
    std::vector<std::pair<fs::path, fs::file_time_type>> out;
    for (const fs::path& data : data_folders_) {
        fs::path apps = data / "applications";
        std::error_code ec;
        auto time = fs::last_write_time(apps, ec);
        out.emplace_back(apps, ec ? fs::file_time_type::min() : time);
        if (ec) continue;
        iterate_quietly(apps, [&](const fs::directory_entry& e) {
            std::error_code ec2;
            if (e.is_directory(ec2)) out.emplace_back(e.path(), e.last_write_time(ec2));
        });
    }
    return out;
}

const std::vector<DesktopEntry>& DesktopEntryIndex::entries() {
    auto now = stamp();
    if (!read_ || now != stamp_) {
        stamp_ = std::move(now);
        read_all();
    }
    return entries_;
}

void DesktopEntryIndex::read_all() {
    read_ = true;
    ++reads_;
    entries_.clear();
    std::set<std::string> seen;
    for (const fs::path& data : data_folders_) {
        const fs::path apps = data / "applications";
        std::vector<std::pair<std::string, fs::path>> files;
        iterate_quietly(apps, [&](const fs::directory_entry& e) {
            if (e.path().extension() != ".desktop") return;
            std::string id = e.path().lexically_relative(apps).generic_string();
            std::ranges::replace(id, '/', '-');
            files.emplace_back(std::move(id), e.path());
        });
        // Directory order is arbitrary; ids decide which of two copies wins.
        std::ranges::sort(files);
        for (auto& [id, file] : files) {
            if (!seen.insert(id).second) continue;  // hidden by an earlier folder
            std::optional<std::string> text = read_small_file(file, kMaxEntryBytes);
            if (!text) continue;
            if (auto entry = parse_desktop_entry(*text, id, locales_)) {
                entry->data_folder = data;
                entries_.push_back(std::move(*entry));
            }
        }
    }
}

const DesktopEntry* DesktopEntryIndex::by_id(std::string_view id) {
    for (const DesktopEntry& e : entries()) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const DesktopEntry* DesktopEntryIndex::find(std::string_view program, std::string_view path,
                                            std::string_view window_instance,
                                            std::string_view window_class) {
    const std::vector<DesktopEntry>& all = entries();
    auto same_class = [&](std::string_view name) {
        return !name.empty() && ((!window_class.empty() && ascii_iequal(name, window_class)) ||
                                 (!window_instance.empty() && ascii_iequal(name, window_instance)));
    };
    auto runs_program = [&](const DesktopEntry& e) {
        return (!program.empty() && (e.program == program || base_name(e.try_exec) == program)) ||
               (!path.empty() && e.exec_path == path);
    };
    auto stem = [](const DesktopEntry& e) {
        return std::string_view(e.id).substr(0, e.id.size() - 8);
    };
    auto by_class = [&](const DesktopEntry& e) {
        return same_class(e.startup_wm_class) || same_class(stem(e));
    };
    // Of the entries that run a program (a file manager also has one for its
    // rename tool, say), the program's own comes first.
    auto own_entry = [&](const DesktopEntry& e) {
        return runs_program(e) && (stem(e) == program || by_class(e));
    };
    for (auto test : {std::function<bool(const DesktopEntry&)>(own_entry),
                      std::function<bool(const DesktopEntry&)>(runs_program),
                      std::function<bool(const DesktopEntry&)>(by_class)}) {
        const DesktopEntry* hidden_match = nullptr;
        for (const DesktopEntry& e : all) {
            if (!test(e)) continue;
            if (!e.no_display) return &e;
            if (!hidden_match) hidden_match = &e;
        }
        if (hidden_match) return hidden_match;
    }
    return nullptr;
}

}  // namespace tidemark
