// Runs a program of our own on input we do not trust, in a process that
// cannot take ours down with it: it gets the input on its standard input
// and nothing else of ours (no other open file, no core dump), its address
// space and processor time are capped, and it is killed when it runs past
// its time or writes more than it may. What it wrote is handed back only
// when it ended by itself.
//
// Safe from any thread; each call starts and reaps its own child, and blocks
// the calling thread for at most the time limit (plus the reaping).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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
        Killed,      // ended by a signal (a crash, or a cap it hit)
        OverTime,    // killed for running past the time limit
        OverOutput,  // killed for writing more than the output limit
        NotStarted,  // the program could not be run at all
    };
    End end = End::NotStarted;
    int code = 0;
    std::vector<uint8_t> output;
};

// Runs `program` with `args` (the program's own name not included), its
// standard input fed from `input`, its error stream thrown away.
LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       std::span<const uint8_t> input, const ProcessLimits& limits);

}  // namespace tidemark
