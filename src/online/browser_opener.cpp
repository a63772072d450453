#include "online/browser_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/errno_text.hpp"
#include "online/url.hpp"
#include "platform/private_files.hpp"

extern char** environ;

namespace tidemark {
namespace {

// `text` safe inside a double-quoted HTML attribute.
std::string html_attribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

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

std::expected<std::string, std::string> write_forwarding_page(
    const std::filesystem::path& private_folder, const std::string& address) {
    if (auto made = make_private_folder(private_folder); !made)
        return std::unexpected(made.error());
    const std::filesystem::path page = private_folder / "sign-in.html";
    const std::filesystem::path draft = private_folder / "sign-in.html.part";
    const std::string attribute = html_attribute(address);
    // The address as a script string: JSON with "<" escaped, so that no text
    // of it can end the script.
    std::string script =
        nlohmann::json(address).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    for (size_t at = 0; (at = script.find('<', at)) != std::string::npos;)
        script.replace(at, 1, "\\u003c");
    const std::string html =
        "<!doctype html><meta charset=utf-8><meta name=referrer content=no-referrer>"
        "<meta http-equiv=refresh content=\"0; url=" +
        attribute +
        "\"><title>Tidemark</title><body style=\"font-family:sans-serif;text-align:center;"
        "padding:60px\"><p>Taking you to the sign-in\u2026</p><p><a href=\"" +
        attribute + "\">Continue</a></p><script>location.replace(" + script + ")</script></body>";

    const std::string failed = "Could not prepare the sign-in page in " + private_folder.string();
    const int fd =
        ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(failed + ": " + errno_text(errno) + ".");
    bool written = ::fchmod(fd, 0600) == 0;
    for (std::string_view rest = html; written && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) rest.remove_prefix(static_cast<size_t>(n));
    }
    const int err = errno;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(draft.c_str(), page.c_str()) != 0) {
        const int cause = written ? errno : err;
        std::error_code ignored;
        std::filesystem::remove(draft, ignored);
        return std::unexpected(failed + ": " + errno_text(cause) + ".");
    }
    std::string url = "file://";
    for (const auto& part : std::filesystem::absolute(page)) {
        if (part == "/") continue;
        url += "/" + percent_encode(part.string());
    }
    return url;
}

BrowserOpener browser_opener_from_environment(const std::filesystem::path& private_folder) {
    const char* chosen = std::getenv("TIDEMARK_BROWSER");
    std::string program = chosen && *chosen ? std::string(chosen) : std::string("xdg-open");
    return [program = std::move(program),
            private_folder](const std::string& address) -> std::expected<void, std::string> {
        auto page = write_forwarding_page(private_folder, address);
        if (!page) return std::unexpected(page.error());
        return open_with_program(program, *page);
    };
}

}  // namespace tidemark
