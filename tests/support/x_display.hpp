// A private X display for tests and benchmarks: an Xvfb server on a display
// number it picks itself, and test programs started on it. Every process
// started here is ended (and waited for) when its object goes, and is told
// by the kernel to end if the test process dies first.
//
// Header-only so that the benchmarks can use it too. Not thread-safe.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bin_dir.hpp"

extern char** environ;

namespace tidemark::testing {

// One child process with pipes to its standard input and output.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }
    ChildProcess& operator=(ChildProcess&& o) noexcept {
        stop();
        pid_ = std::exchange(o.pid_, -1);
        in_ = std::exchange(o.in_, -1);
        out_ = std::exchange(o.out_, -1);
        ended_ = std::exchange(o.ended_, std::nullopt);
        return *this;
    }
    ~ChildProcess() { stop(); }

    // Starts `argv` (looked up on PATH) with `extra_env` put before this
    // process's environment. Its output goes to a pipe that read_line reads;
    // `fd3` (when >= 0) becomes its descriptor 3; its error output goes to
    // the file `error_log` when one is named. Nothing when it can't start.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& extra_env = {},
                                             int fd3 = -1, const std::string& error_log = {}) {
        // Everything the child needs is built before fork: after it, only
        // async-signal-safe calls.
        std::vector<std::string> env_store(extra_env);
        for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
        std::vector<char*> envp, args;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_store(argv);
        for (auto& s : argv_store) args.push_back(s.data());
        args.push_back(nullptr);

        const char* error_log_path = error_log.empty() ? "/dev/null" : error_log.c_str();
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return std::nullopt;
        }
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (fd3 == 3) ::fcntl(3, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
            if (fd3 >= 0 && fd3 != 3) ::dup2(fd3, 3);
            int err = ::open(error_log_path, O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) ::dup2(err, 2);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return std::nullopt;
        }
        ChildProcess child;
        child.pid_ = pid;
        child.in_ = in[1];
        child.out_ = out[0];
        return child;
    }

    pid_t pid() const { return pid_; }

    // How the child ended ("exit 1", "signal 9"), once it has.
    std::optional<std::string> ended() {
        if (ended_ || pid_ <= 0) return ended_;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
        pid_ = -1;
        ended_ = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
        return ended_;
    }

    // One line of the child's output without its newline; nothing at the
    // end of its output or after `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        return read_line_from(out_, timeout);
    }

    static std::optional<std::string> read_line_from(int fd, std::chrono::milliseconds timeout) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            struct pollfd p {
                fd, POLLIN, 0
            };
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char c = 0;
            if (::read(fd, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
    }

    // Writes `line` and a newline to the child's input; false when it is
    // gone.
    bool write_line(const std::string& line) {
        const std::string text = line + "\n";
        return in_ >= 0 &&
               ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Ends the child (its input closed, then SIGTERM, SIGKILL after two
    // seconds) and waits for it.
    void stop() {
        if (in_ >= 0) ::close(std::exchange(in_, -1));
        if (out_ >= 0) ::close(std::exchange(out_, -1));
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::optional<std::string> ended_;
};

// How `child` has ended ("still running" if it has not), with the last
// 2,000 bytes of the error output it wrote to `error_log`: what a test's
// failure message needs when a program never showed its window.
inline std::string ending_of(ChildProcess& child, const std::string& error_log) {
    std::string report = child.ended().value_or("still running");
    std::ifstream in(error_log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
    if (!text.empty()) report += "\n" + text;
    return report;
}

// An Xvfb server. Without a number it takes a free one between 100 and 649.
class Xvfb {
  public:
    static std::optional<Xvfb> start(std::optional<int> number = std::nullopt) {
        if (number) return start_on(*number);
        // Left to pick a number itself, the server takes the lowest one that
        // it can listen on, even while a server that another test is ending
        // still answers on it: a program started on the new display could
        // then reach the old one and end with "cannot open display". A
        // number given is refused while any server holds it; tests running
        // side by side start from different ones.
        std::mt19937 pick(std::random_device{}());
        int first = 100 + static_cast<int>(pick() % 500);
        for (int n = first; n < first + 50; ++n) {
            if (std::optional<Xvfb> x = start_on(n)) return x;
        }
        return std::nullopt;
    }

    int number() const { return number_; }
    std::string display() const { return ":" + std::to_string(number_); }
    void stop() { server_.stop(); }

    // Starts a program on this display.
    std::optional<ChildProcess> run(const std::vector<std::string>& argv) const {
        return ChildProcess::start(argv, {"DISPLAY=" + display()});
    }

  private:
    static std::optional<Xvfb> start_on(int number) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
        std::vector<std::string> argv = {"Xvfb", ":" + std::to_string(number)};
        for (const char* a :
             {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x240x24"}) {
            argv.emplace_back(a);
        }
        std::optional<ChildProcess> server = ChildProcess::start(argv, {}, fds[1]);
        ::close(fds[1]);
        std::optional<std::string> line;
        if (server) line = ChildProcess::read_line_from(fds[0], std::chrono::seconds(20));
        ::close(fds[0]);
        if (!line || line->empty()) return std::nullopt;
        Xvfb x;
        x.server_ = std::move(*server);
        x.number_ = std::stoi(*line);
        return x;
    }

    ChildProcess server_;
    int number_ = -1;
};

// The test window program built beside the tests.
inline std::string window_helper_path() {
    return (built_programs_dir() / "x11_window_helper").string();
}

}  // namespace tidemark::testing
