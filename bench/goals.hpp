// A benchmark's time beside its goal: the counter `x_goal` is the time of one
// iteration divided by the goal (below 1 meets it), and `x_floor` the time
// divided by the time of the cheapest way to get the same data, measured in
// the same run (the floor).
//
// Both are worked out by the library as inverted rates (seconds of CPU per
// iteration over the seconds given here), which its console output would
// print as times ("4.2s"); a file that uses them ends with
// TIDEMARK_BENCHMARK_MAIN() so that they print as the plain ratios they are.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap.hpp"

namespace tidemark::bench {

inline constexpr std::string_view kRatioCounters[] = {"x_goal", "x_floor"};

// Goal in seconds of one iteration.
inline void report_goal(benchmark::State& state, double goal_secs) {
    state.counters["x_goal"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * goal_secs,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Floor in seconds of one iteration.
inline void report_floor(benchmark::State& state, double floor_secs) {
    state.counters["x_floor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * floor_secs,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The console output with the ratios shown as plain numbers: the library
// would print them as times ("4.2s") or with a unit prefix ("6.5m"), so they
// leave the counters and end the line as "x_goal=0.0065". The values
// reaching a reporter are already final.
class RatioConsoleReporter : public benchmark::ConsoleReporter {
  public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            for (std::string_view ratio : kRatioCounters) {
                auto it = run.counters.find(std::string(ratio));
                if (it == run.counters.end()) continue;
                char text[64];
                std::snprintf(text, sizeof text, "%s=%.3g", it->first.c_str(),
                              static_cast<double>(it->second.value));
                if (!run.report_label.empty()) run.report_label += ' ';
                run.report_label += text;
                run.counters.erase(it);
            }
        }
        benchmark::ConsoleReporter::ReportRuns(shown);
    }
};

// Runs the benchmarks as BENCHMARK_MAIN does; the console output (the
// default) goes through RatioConsoleReporter, any other format is left to
// the library.
inline int run_benchmarks(int argc, char** argv) {
    // As the program does, so that its reads are measured as it makes them.
    keep_heap_pad();
    // Read before Initialize, which takes the library's own flags out of argv.
    bool console = true;
    bool color = ::isatty(STDOUT_FILENO) != 0;
    bool tabular = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--benchmark_format=")) console = arg.ends_with("=console");
        if (arg.starts_with("--benchmark_color=")) {
            const std::string_view value = arg.substr(arg.find('=') + 1);
            if (value == "true" || value == "yes" || value == "1") color = true;
            if (value == "false" || value == "no" || value == "0") color = false;
        }
        if (arg == "--benchmark_counters_tabular" || arg == "--benchmark_counters_tabular=true")
            tabular = true;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console) {
        int options = benchmark::ConsoleReporter::OO_None;
        if (color) options |= benchmark::ConsoleReporter::OO_Color;
        if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
        RatioConsoleReporter reporter(
            static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace tidemark::bench

#define TIDEMARK_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return tidemark::bench::run_benchmarks(argc, argv); }
