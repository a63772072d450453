// Announces changes to the desktop's look files (kdeglobals and GTK's
// settings.ini under the config folder) through inotify on the folders
// that hold them, not on the files: a file made later, or replaced by a
// rename (as editors and settings tools save), is seen too. A folder that
// does not exist yet (~/.config/gtk-3.0 on a fresh account) is followed
// from the nearest folder above it that does, and `rearm` moves the watch
// down once it is made. Only events for the names on the way to the two
// files count, so the steady churn of other programs in ~/.config reads
// nothing.
//
// The watch reads nothing itself; the caller reads the files, with its
// bounds, after `rearm`. One thread at a time.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tidemark {

class LookFilesWatch {
  public:
    // Watches nothing when `config_home` is empty or inotify is refused.
    explicit LookFilesWatch(std::filesystem::path config_home);
    ~LookFilesWatch();
    LookFilesWatch(const LookFilesWatch&) = delete;
    LookFilesWatch& operator=(const LookFilesWatch&) = delete;

    // The descriptor to wait on for events; -1 without a watch.
    int fd() const { return fd_; }

    // Takes in the events that have arrived; true when one of the files may
    // have changed (or events were lost, so it cannot be ruled out).
    bool take();

    // Watches the folders that are nearest to the files now. Call it before
    // reading the files, so that any change after the read is announced.
    void rearm();

  private:
    struct Watch {
        int wd = -1;
        std::filesystem::path folder;
        std::set<std::string, std::less<>> names;  // the entries there that lead to a file
    };

    std::filesystem::path config_home_;
    int fd_ = -1;
    std::vector<Watch> watches_;
};

}  // namespace tidemark
