// A benchmark's time beside its goal: the counter `x_goal` is the time of one
// iteration divided by the goal (below 1 meets it), and `x_floor` the time
// divided by the time of the cheapest way to get the same data, measured in
// the same run (the floor).
#pragma once

#include <benchmark/benchmark.h>

namespace tidemark::bench {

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

}  // namespace tidemark::bench
