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
#include <utility>

namespace tidemark {
namespace {

using Clock = LimitedChild::Clock;

// The descriptor the child tells a failed exec through (the errno).
constexpr int kReportFd = 3;

// Between fork and exec only async-signal-safe calls: the parent has threads.
[[noreturn]] void become_child(int input, int output, int report, const char* program, char** argv,
                               const ProcessLimits& limits, pid_t parent) {
    ::dup2(input, 0);
    ::dup2(output, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    // The report closes with a successful exec, which is how the parent
    // knows the program started.
    ::dup2(report, kReportFd);
    ::fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    ::close_range(kReportFd + 1, ~0U, 0);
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
    const int err = errno;
    (void)!::write(kReportFd, &err, sizeof err);
    ::_exit(127);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::chrono::microseconds cpu_of(const rusage& usage) {
    auto of = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// Whether the child told of a failed exec; blocks until it execs or ends.
bool exec_failed(int report) {
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(report, &err, sizeof err);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// A run's ending is NotStarted until it is known.
std::unexpected<LimitedRun> not_started() { return std::unexpected(LimitedRun{}); }

}  // namespace

std::expected<LimitedChild, LimitedRun> LimitedChild::spawn(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const ProcessLimits& limits) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The input goes through a socket rather than a pipe, so that a child
    // that ends before reading it all cannot end us with SIGPIPE.
    int in[2], out[2], report[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return not_started();
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return not_started();
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        return not_started();
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        become_child(in[1], out[1], report[1], argv[0], argv.data(), limits, parent);
    }
    for (int fd : {in[1], out[1], report[1]}) ::close(fd);
    if (pid < 0) {
        for (int fd : {in[0], out[0], report[0]}) ::close(fd);
        return not_started();
    }
    LimitedChild child(pid, in[0], out[0]);
    const bool failed = exec_failed(report[0]);
    ::close(report[0]);
    if (failed) {
        (void)child.wait_for_end(true);
        return not_started();
    }
    ::shutdown(child.input_, SHUT_RD);
    ::fcntl(child.input_, F_SETFL, O_NONBLOCK);
    ::fcntl(child.output_, F_SETFL, O_NONBLOCK);
    return child;
}

LimitedChild::LimitedChild(LimitedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)) {}

LimitedChild::~LimitedChild() {
    close_pipes();
    if (pid_ >= 0) (void)kill(LimitedRun::End::OverTime);
}

void LimitedChild::close_pipes() {
    close_fd(input_);
    close_fd(output_);
}

LimitedChild::Pumped LimitedChild::pump(std::span<const uint8_t> input, Clock::time_point deadline,
                                        size_t most, std::vector<uint8_t>& output) {
    size_t sent = 0;
    if (input.empty()) close_fd(input_);
    const size_t start = output.size();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Pumped::OverTime;
        pollfd fds[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
        const int ready = ::poll(fds, input_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return Pumped::Closed;
        if (ready <= 0) continue;
        if (input_ >= 0 && fds[1].revents != 0) {
            const ssize_t n = ::send(input_, input.data() + sent, input.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            // Done, or the child stopped reading: either way it gets no more.
            if (sent == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                close_fd(input_);
            }
        }
        if (fds[0].revents == 0) continue;
        uint8_t chunk[16384];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Pumped::Closed;
        if (output.size() - start + static_cast<size_t>(n) > most) return Pumped::OverOutput;
        output.insert(output.end(), chunk, chunk + n);
    }
}

LimitedRun LimitedChild::reap(Clock::time_point deadline) {
    close_pipes();
    // Its output is closed; it still has the rest of its time to end.
    for (;;) {
        LimitedRun run = wait_for_end(false);
        if (pid_ < 0) return run;
        if (Clock::now() >= deadline) return kill(LimitedRun::End::OverTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LimitedRun LimitedChild::kill(LimitedRun::End end) {
    close_pipes();
    if (pid_ >= 0) ::kill(pid_, SIGKILL);
    LimitedRun run = wait_for_end(true);
    run.end = end;
    run.code = 0;
    run.signal = 0;
    return run;
}

// The child's ending once it has ended (`pid_` is then -1); without
// `block`, nothing yet while it runs.
LimitedRun LimitedChild::wait_for_end(bool block) {
    LimitedRun run;
    if (pid_ < 0) return run;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
        if (done < 0 && errno == EINTR) continue;
        if (done == 0) return run;
        // Gone without a status (reaped elsewhere): nothing to tell of it.
        pid_ = -1;
        if (done < 0) return run;
        break;
    }
    run.cpu = cpu_of(usage);
    if (WIFSIGNALED(status)) {
        run.end = LimitedRun::End::Killed;
        run.signal = WTERMSIG(status);
    } else {
        run.end = LimitedRun::End::Exited;
        run.code = WEXITSTATUS(status);
    }
    return run;
}

LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       std::span<const uint8_t> input, const ProcessLimits& limits) {
    const Clock::time_point deadline = Clock::now() + limits.time;
    auto child = LimitedChild::spawn(program, args, limits);
    if (!child) return std::move(child.error());
    std::vector<uint8_t> output;
    switch (child->pump(input, deadline, limits.output, output)) {
        case LimitedChild::Pumped::OverTime:
            return child->kill(LimitedRun::End::OverTime);
        case LimitedChild::Pumped::OverOutput:
            return child->kill(LimitedRun::End::OverOutput);
        case LimitedChild::Pumped::Closed:
            break;
    }
    LimitedRun run = child->reap(deadline);
    if (run.end == LimitedRun::End::Exited) run.output = std::move(output);
    return run;
}

}  // namespace tidemark
