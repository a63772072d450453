#include "platform/limited_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tidemark {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Between fork and exec only async-signal-safe calls: the parent has threads.
[[noreturn]] void become_child(int input, int output, const char* program, char** argv,
                               const ProcessLimits& limits, pid_t parent) {
    ::dup2(input, 0);
    ::dup2(output, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ended with us, should we end first; and no core file of a crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit no_files_written{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &no_files_written);
    const auto secs =
        static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.time).count() + 1);
    const rlimit cpu{secs, secs};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (limits.address_space > 0) {
        const rlimit space{limits.address_space, limits.address_space};
        ::setrlimit(RLIMIT_AS, &space);
    }
    ::execv(program, argv);
    ::_exit(127);
}

void kill_and_reap(pid_t pid, int* status) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       std::span<const uint8_t> input, const ProcessLimits& limits) {
    LimitedRun run;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The input goes through a socket rather than a pipe, so that a child
    // that ends before reading it all cannot end us with SIGPIPE.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return run;
    Fd in_ours(in[0]), in_theirs(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    Fd out_ours(out[0]), out_theirs(out[1]);

    const pid_t parent = ::getpid();
    const Clock::time_point deadline = Clock::now() + limits.time;
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        become_child(in_theirs.get(), out_theirs.get(), argv[0], argv.data(), limits, parent);
    }
    in_theirs.reset();
    out_theirs.reset();
    ::shutdown(in_ours.get(), SHUT_RD);
    ::fcntl(in_ours.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(out_ours.get(), F_SETFL, O_NONBLOCK);

    size_t sent = 0;
    if (input.empty()) in_ours.reset();
    int status = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill_and_reap(pid, &status);
            run.end = LimitedRun::End::OverTime;
            run.output.clear();
            return run;
        }
        pollfd fds[2] = {{out_ours.get(), POLLIN, 0}, {in_ours.get(), POLLOUT, 0}};
        const int ready = ::poll(fds, in_ours.get() >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (in_ours.get() >= 0 && fds[1].revents != 0) {
            const ssize_t n = ::send(in_ours.get(), input.data() + sent, input.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            // Done, or the child stopped reading: either way it gets no more.
            if (sent == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                in_ours.reset();
            }
        }
        if (fds[0].revents != 0) {
            uint8_t chunk[16384];
            const ssize_t n = ::read(out_ours.get(), chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            if (run.output.size() + static_cast<size_t>(n) > limits.output) {
                kill_and_reap(pid, &status);
                run.end = LimitedRun::End::OverOutput;
                run.output.clear();
                return run;
            }
            run.output.insert(run.output.end(), chunk, chunk + n);
        }
    }
    // Its output is closed; it still has the rest of its time to end.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            run.output.clear();
            return run;
        }
        if (Clock::now() >= deadline) {
            kill_and_reap(pid, &status);
            run.end = LimitedRun::End::OverTime;
            run.output.clear();
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        run.end = LimitedRun::End::Killed;
        run.output.clear();
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        // What a failed exec ends with: the program was not there to run.
        run.end = LimitedRun::End::NotStarted;
        run.output.clear();
    } else {
        run.end = LimitedRun::End::Exited;
        run.code = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace tidemark
