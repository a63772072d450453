#include "platform/linux/look_files_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/look_sources.hpp"

namespace tidemark {

namespace {

namespace fs = std::filesystem;

// Whatever can make a name there appear, change or go, and the folder's
// own end; not IN_MODIFY, which a writer sends for every block it writes
// (its IN_CLOSE_WRITE comes once it is done).
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The folders to watch for `file`: the nearest existing one above it, and
// the name in it that leads to the file.
std::pair<fs::path, std::string> nearest(const fs::path& file) {
    std::error_code ec;
    fs::path below = file;
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::is_directory(folder, ec)) return {folder, below.filename().string()};
        if (folder == folder.parent_path()) break;
        below = folder;
    }
    return {};
}

}  // namespace

LookFilesWatch::LookFilesWatch(fs::path config_home) : config_home_(std::move(config_home)) {
    if (config_home_.empty()) return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

LookFilesWatch::~LookFilesWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void LookFilesWatch::rearm() {
    if (fd_ < 0) return;
    std::vector<Watch> wanted;
    const LookFiles files = look_files(config_home_);
    for (const fs::path& file : {files.kdeglobals, files.gtk_settings}) {
        auto [folder, name] = nearest(file);
        if (folder.empty()) continue;
        auto same = std::find_if(wanted.begin(), wanted.end(),
                                 [&](const Watch& w) { return w.folder == folder; });
        if (same == wanted.end()) same = wanted.insert(wanted.end(), Watch{-1, folder, {}});
        same->names.insert(std::move(name));
    }
    const auto where = [](const std::vector<Watch>& ws) {
        std::vector<std::pair<fs::path, std::set<std::string, std::less<>>>> out;
        for (const Watch& w : ws) out.emplace_back(w.folder, w.names);
        return out;
    };
    // Watches that failed last time (a folder without the right to read it)
    // are tried again too.
    const bool all_armed =
        std::all_of(watches_.begin(), watches_.end(), [](const Watch& w) { return w.wd >= 0; });
    if (all_armed && where(wanted) == where(watches_)) return;
    for (const Watch& w : watches_) {
        if (w.wd >= 0) ::inotify_rm_watch(fd_, w.wd);
    }
    for (Watch& w : wanted) w.wd = ::inotify_add_watch(fd_, w.folder.c_str(), kMask);
    watches_ = std::move(wanted);
}

bool LookFilesWatch::take() {
    if (fd_ < 0) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return changed;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            for (const Watch& w : watches_) {
                if (w.wd != event.wd) continue;
                // The folder itself went, or one of the names on the way.
                const bool self = event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF);
                const std::string_view entry(name, event.len ? ::strnlen(name, event.len) : 0);
                changed |= self || w.names.contains(entry);
            }
        }
    }
}

}  // namespace tidemark
