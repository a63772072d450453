// The program's installation on this desktop, and switching it to a new
// release.
//
// An installation is a folder ROOT holding one folder per release (each the
// layout of the program's install step: bin/tidemark and what it needs) and
// a symbolic link ROOT/current naming the release in use; the program is
// started as ROOT/current/bin/tidemark. A copy run from anywhere else (the
// build folder) is no installation and is never updated.
//
// A new release is unpacked into a new folder beside the others, never over
// the running one, and `current` is switched to it by renaming a new link
// over the old, so a reader sees either the old release or the new one.
// Safe from several threads at once, but two installs into one root at the
// same time would race for `current`; the updater runs one at a time.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark::update {

inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kProgramPath = "bin/tidemark";

struct Installation {
    std::filesystem::path root;
    // The program as the desktop should start it: ROOT/current/bin/tidemark.
    std::filesystem::path launcher() const;
};

// The installation `executable` (an absolute path without links, as the
// system reports the running program) belongs to, or nothing when it is no
// installation: ROOT/current must be a link to the folder two levels above it.
std::optional<Installation> find_installation(const std::filesystem::path& executable);

// Unpacks the release `bytes` (a gzip-compressed tar archive, recognised by
// its first bytes) into a new folder of the root named after `version`, and
// checks that it holds the program. The new folder, or the reason; on
// failure nothing of it is left behind.
std::expected<std::filesystem::path, std::string> unpack_release(const Installation& installation,
                                                                 std::string_view bytes,
                                                                 std::string_view version,
                                                                 int64_t max_unpacked);

// Points ROOT/current at `release` (a folder of the root) in one step.
std::expected<void, std::string> switch_current(const Installation& installation,
                                                const std::filesystem::path& release);

// A process that starts `program` with `arguments` once this process has
// ended, whichever way it ends, so that the new copy never meets the old one.
class LaunchAfterExit {
  public:
    static std::expected<LaunchAfterExit, std::string> prepare(
        const std::filesystem::path& program, const std::vector<std::string>& arguments);
    LaunchAfterExit(LaunchAfterExit&& other) noexcept;
    LaunchAfterExit& operator=(LaunchAfterExit&&) = delete;
    // Keeps the launch armed: the waiting process stays until this one ends.
    ~LaunchAfterExit();

    // Calls the launch off: the waiting process is ended and reaped.
    void cancel();

  private:
    LaunchAfterExit(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace tidemark::update
