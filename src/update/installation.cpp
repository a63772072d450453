#include "update/installation.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/encoding.hpp"
#include "base/errno_text.hpp"
#include "update/archive.hpp"

namespace tidemark::update {
namespace fs = std::filesystem;
namespace {

bool holds_program(const fs::path& folder) {
    struct stat st {};
    const fs::path program = folder / kProgramPath;
    return ::lstat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

fs::path Installation::launcher() const { return root / kCurrentLink / kProgramPath; }

std::optional<Installation> find_installation(const fs::path& executable) {
    const fs::path release = executable.parent_path().parent_path();
    if (executable.filename() != "tidemark" || executable.parent_path().filename() != "bin") {
        return std::nullopt;
    }
    const fs::path root = release.parent_path();
    std::error_code ec;
    if (!fs::is_symlink(root / kCurrentLink, ec)) return std::nullopt;
    const fs::path current = fs::canonical(root / kCurrentLink, ec);
    if (ec || current != fs::canonical(release, ec) || ec) return std::nullopt;
    return Installation{root};
}

std::expected<fs::path, std::string> unpack_release(const Installation& installation,
                                                    std::string_view bytes,
                                                    std::string_view version,
                                                    int64_t max_unpacked) {
    if (!is_gzip(bytes)) return std::unexpected("invalid updater binary format");
    std::string pattern = (installation.root / (std::string(version) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected("could not make a folder in " + installation.root.string() + ": " +
                               errno_text(errno));
    }
    const fs::path folder = pattern;
    ::chmod(folder.c_str(), 0755);
    auto unpacked = unpack_tar_gz(bytes, folder, max_unpacked);
    if (unpacked && !holds_program(folder)) {
        unpacked = std::unexpected("binary for the current target not found in the archive");
    }
    if (!unpacked) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return std::unexpected(unpacked.error());
    }
    return folder;
}

std::expected<void, std::string> switch_current(const Installation& installation,
                                                const fs::path& release) {
    const auto suffix = random_bytes(6);
    if (!suffix) return std::unexpected("no random name could be made for the new link");
    const fs::path staged =
        installation.root / ("." + std::string(kCurrentLink) + "-" + hex_encode(*suffix));
    // Relative, so that the whole root can be moved.
    if (::symlink(release.filename().c_str(), staged.c_str()) != 0) {
        return std::unexpected("could not make the link " + staged.string() + ": " +
                               errno_text(errno));
    }
    const fs::path current = installation.root / kCurrentLink;
    if (::rename(staged.c_str(), current.c_str()) != 0) {
        const int err = errno;
        ::unlink(staged.c_str());
        return std::unexpected("could not switch " + current.string() + ": " + errno_text(err));
    }
    return {};
}

std::expected<LaunchAfterExit, std::string> LaunchAfterExit::prepare(
    const fs::path& program, const std::vector<std::string>& arguments) {
    // Everything the child needs is made before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    const std::string path = program.string();
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected("could not prepare the restart: " + errno_text(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return std::unexpected("could not prepare the restart: " + errno_text(err));
    }
    if (pid == 0) {
        ::close(fds[1]);
        ::setsid();
        // The read ends when every copy of the write end is closed: when the
        // program has ended (or called the launch off, which ends us first).
        char byte;
        while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    return LaunchAfterExit(pid, fds[1]);
}

LaunchAfterExit::LaunchAfterExit(LaunchAfterExit&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

// The write end is left open on purpose: closing it is the signal to start.
LaunchAfterExit::~LaunchAfterExit() = default;

void LaunchAfterExit::cancel() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (fd_ >= 0) ::close(fd_);
    pid_ = -1;
    fd_ = -1;
}

}  // namespace tidemark::update
