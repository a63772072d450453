#include "online/browser_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/errno_text.hpp"

extern char** environ;

namespace tidemark {

std::expected<void, std::string> open_with_program(const std::string& program,
                                                   const std::string& address) {
    std::string program_arg = program;
    std::string address_arg = address;
    char* argv[] = {program_arg.data(), address_arg.data(), nullptr};
    pid_t pid = 0;
    // The browser must not inherit the program's sockets and files (the
    // sign-in listener among them), nor read or write the program's own
    // input and output: it gets nothing but its error stream.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return std::unexpected(errno_text(err));
    // The desktop's opener says by its exit status that there is no browser
    // or no handler for the address, and it says so quickly; an opener
    // still running after a short wait has started a browser (some run it in
    // the foreground until the user closes it).
    const auto deadline = std::chrono::steady_clock::now() + kOpenerVerdictWait;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            return std::unexpected(
                WIFEXITED(status)
                    ? program + " ended with status " + std::to_string(WEXITSTATUS(status))
                    : program + " was ended by signal " + std::to_string(WTERMSIG(status)));
        }
        if (done < 0 && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Nobody waits for the browser; a thread of its own reaps it so that it
    // leaves no zombie behind, however long it runs.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

std::expected<void, std::string> open_in_browser(const std::string& address) {
    return open_with_program("xdg-open", address);
}

BrowserOpener browser_opener_from_environment() {
    const char* chosen = std::getenv("TIDEMARK_BROWSER");
    if (chosen && *chosen) {
        return [program = std::string(chosen)](const std::string& address) {
            return open_with_program(program, address);
        };
    }
    return open_in_browser;
}

}  // namespace tidemark
