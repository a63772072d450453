// Runs a program of our own on input we do not trust, in a process that
// cannot take ours down with it: it gets the input on its standard input
// and nothing else of ours (no other open file, no core dump), its address
// space and processor time are capped, and it is killed when it runs past
// its time or writes more than it may. What it wrote is handed back only
// when it ended by itself.
//
// A run has three steps, each of `LimitedChild`: spawn, pump (input in,
// output out, until a deadline) and reap. `run_limited` takes them in turn
// for a caller that wants only the ending. The ending is given as it was,
// with the processor time the child used, so that a caller can tell a child
// that ran out of time working from one that was never let run.
//
// Safe from any thread; each child is started and reaped by the thread that
// holds it, which it blocks for at most the time limit (plus the reaping).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tidemark {

struct ProcessLimits {
    std::chrono::milliseconds time{2000};  // wall clock, from the start
    uint64_t address_space = 0;            // bytes; 0: no cap
    size_t output = 0;                     // bytes of standard output
};

// How a limited run ended.
struct LimitedRun {
    enum class End {
        Exited,      // ended by itself: `code` and `output` hold
        Killed,      // ended by signal `signal` (a crash, or a cap it hit)
        OverTime,    // killed for running past the time limit
        OverOutput,  // killed for writing more than the output limit
        NotStarted,  // the program could not be run at all
    };
    End end = End::NotStarted;
    int code = 0;
    int signal = 0;
    // Processor time the child used, in its own code and in the system's
    // on its behalf; zero when it never started.
    std::chrono::microseconds cpu{0};
    std::vector<uint8_t> output;
};

// One started child, owned: one dropped before it was reaped is killed and
// reaped then, so no child outlives its holder.
class LimitedChild {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` with `args` (the program's own name not included)
    // under `limits`, its error stream thrown away. The ending NotStarted
    // when it cannot be run (no such program, not executable, no process
    // to be had).
    static std::expected<LimitedChild, LimitedRun> spawn(const std::string& program,
                                                         const std::vector<std::string>& args,
                                                         const ProcessLimits& limits);

    LimitedChild(LimitedChild&& other) noexcept;
    LimitedChild& operator=(LimitedChild&&) = delete;
    LimitedChild(const LimitedChild&) = delete;
    LimitedChild& operator=(const LimitedChild&) = delete;
    ~LimitedChild();

    // How pumping stopped.
    enum class Pumped {
        Closed,      // the child closed its output (it ended, most likely)
        OverTime,    // `deadline` came first
        OverOutput,  // it wrote more than `most` bytes
    };

    // Feeds `input` to the child's standard input (as much as it reads;
    // input it leaves is dropped) and appends what it writes to `output`,
    // until one of the above. Call once.
    Pumped pump(std::span<const uint8_t> input, Clock::time_point deadline, size_t most,
                std::vector<uint8_t>& output);

    // Waits until the child ends, or kills it at `deadline`, and gives its
    // ending: Exited, Killed, or OverTime when it was killed here. Without
    // `output`. Call once.
    LimitedRun reap(Clock::time_point deadline);

    // Kills the child, reaps it and gives its ending as `end` (OverTime or
    // OverOutput), with the processor time it used.
    LimitedRun kill(LimitedRun::End end);

  private:
    LimitedChild(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
    LimitedRun wait_for_end(bool block);
    void close_pipes();

    pid_t pid_ = -1;  // -1 once reaped
    int input_ = -1;
    int output_ = -1;
};

// The three steps in turn: the child started, fed `input` and read within
// `limits`, and reaped within the same time.
LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       std::span<const uint8_t> input, const ProcessLimits& limits);

}  // namespace tidemark
